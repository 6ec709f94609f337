#!/usr/bin/env bash
# The main job on a fresh machine: build both programs, install Harvelo into Wine's service
# manager, start it, stop it, and show its log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-machine.sh"
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh" "$build" >/dev/null

. "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start

service_dir="$WINEPREFIX/drive_c/Harvelo"
mkdir -p "$service_dir"
cp "$build/bin/Harvelo.exe" "$service_dir/"

state() { wine sc query Harvelo 2>/dev/null | tr -d '\r' | awk '/STATE/ {print $4}'; }
wait_for() {
    for _ in $(seq 1 100); do
        [ "$(state)" = "$1" ] && return 0
        sleep 0.2
    done
    echo "Harvelo did not reach $1" >&2
    return 1
}

echo "== install"
wine 'C:\Harvelo\Harvelo.exe' /install /silent
echo "== start"
wine sc start Harvelo >/dev/null
wait_for RUNNING
sleep 2
echo "== stop"
wine sc stop Harvelo >/dev/null
wait_for STOPPED

echo "== C:\\Harvelo\\Harvelo.ini"
iconv -f CP1251 -t UTF-8 "$service_dir/Harvelo.ini"
echo "== log"
for f in "$service_dir"/Logs/*.log; do
    echo "-- $(basename "$f")"
    iconv -f CP1251 -t UTF-8 "$f"
done
wine 'C:\Harvelo\Harvelo.exe' /uninstall /silent
