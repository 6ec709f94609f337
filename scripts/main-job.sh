#!/usr/bin/env bash
# The main job on a fresh machine: build both programs, run the Harvelo service under Wine's
# service manager against the bundled test data server on loopback, and show the log and the
# store that its polls filled.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/fixed-layout.sh"
"$top/scripts/setup-machine.sh"
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh" "$build" >/dev/null

. "$top/scripts/wine-env.sh"
cleanup() {
    [ -n "${server_dir:-}" ] && touch "$server_dir/stop" 2>/dev/null || true
    sleep 1
    wine_env_stop
}
trap cleanup EXIT
wine_env_start

drive_c="$WINEPREFIX/drive_c"
service_dir="$drive_c/Harvelo"
server_dir="$drive_c/DataServer"
mkdir -p "$service_dir" "$server_dir"
cp "$build/bin/Harvelo.exe" "$service_dir/"
cp "$build/bin/TestDataServer.exe" "$server_dir/"

# The data server's store: three devices, a few days each, and one day of trips.
day_file() {  # serial yymmdd ext bytes
    local folder
    folder=$(printf '%s/%07u' "$server_dir/store" "$1")
    mkdir -p "$folder"
    head -c "$4" /dev/urandom >"$folder/$(printf '%07u' "$1")-$2.$3"
}
day_file 12345 261213 bin 40000
day_file 12345 261214 bin 125000
day_file 12345 261214 route 3000
day_file 20005 261214 sbin 64000
day_file 1234567 261214 bin 1500

wine 'C:\DataServer\TestDataServer.exe' --root 'C:\DataServer\store' --port-file 'C:\DataServer\port.txt' \
    --stop-file 'C:\DataServer\stop' </dev/null >"$server_dir/server.log" 2>&1 &
for _ in $(seq 1 100); do [ -s "$server_dir/port.txt" ] && break; sleep 0.1; done
port=$(cat "$server_dir/port.txt")
echo "== test data server on 127.0.0.1:$port"

# Settings written before installing are kept; the rest get their defaults.
printf '[ONLINE]\r\nPeriod=5\r\nCheckTrips=1\r\n' >"$service_dir/Harvelo.ini"
mkdir -p "$service_dir/DBF/127.0.0.1-$port" "$service_dir/Passwords"
printf '12345: PASSWORD=alpha;\r\n20005:\tPASSWORD=beta-2 ;\r\n' >"$service_dir/DBF/127.0.0.1-$port/devices.vmd"
printf '1234567: PASSWORD=common;\r\n' >"$service_dir/DBF/common.vmd"
printf 'override' >"$service_dir/Passwords/0020005.psw"

state() { wine sc query Harvelo 2>/dev/null | tr -d '\r' | awk '/STATE/ {print $4}'; }
wait_for() {
    for _ in $(seq 1 150); do
        [ "$(state)" = "$1" ] && return 0
        sleep 0.2
    done
    echo "Harvelo did not reach $1" >&2
    return 1
}

echo "== install, start, let it poll for 12 s, stop"
wine 'C:\Harvelo\Harvelo.exe' /install /silent
wine sc start Harvelo >/dev/null
wait_for RUNNING
sleep 12
wine sc stop Harvelo >/dev/null
wait_for STOPPED

show() { echo "== $1"; iconv -f CP1251 -t UTF-8 "$2"; echo; }
show 'C:\Harvelo\Harvelo.ini' "$service_dir/Harvelo.ini"
show 'C:\Harvelo\Devices.txt' "$service_dir/Devices.txt"
show 'C:\Harvelo\DispPasswords.txt' "$service_dir/DispPasswords.txt"
for f in "$service_dir"/Logs/*.log; do show "log $(basename "$f")" "$f"; done

echo "== the store C:\\Harvelo\\Data, compared with the server's files"
(cd "$server_dir/store" && find . -type f | sort) | while read -r f; do
    local_file="$service_dir/Data/${f#./}"
    if cmp -s "$server_dir/store/$f" "$local_file"; then verdict=equal; else verdict=DIFFERENT; fi
    printf '%-32s %9s bytes  %s\n' "${f#./}" "$(stat -c %s "$local_file" 2>/dev/null || echo 0)" "$verdict"
done
wine 'C:\Harvelo\Harvelo.exe' /uninstall /silent
