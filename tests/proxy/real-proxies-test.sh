#!/usr/bin/env bash
# Polls through real SOCKS servers: starts dante (SOCKS 4, and SOCKS 5 with the user name
# method) and microsocks (SOCKS 5 with user name and password) natively on 127.0.0.1 with free
# ports, runs the Win32 test program under Wine with their ports and accounts in its
# environment, and stops them again. dante checks user names against the system's password
# file, so as root a throwaway account is made for the run and removed afterwards; otherwise
# the dante user name cases are skipped.
# Usage: real-proxies-test.sh TEST_EXE   (WINEPREFIX and friends as run-tests.sh exports them)
set -euo pipefail
. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/fixed-layout.sh"
test_exe=$1

fail() { echo "FAIL: $*" >&2; exit 1; }
# danted lies in /usr/sbin, which the search path of a user without root's rights often lacks.
PATH=$PATH:/usr/sbin:/sbin
for program in danted microsocks wine; do
    command -v "$program" >/dev/null || fail "$program is missing (scripts/setup-machine.sh installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/harvelo-proxies.XXXXXX")
dante_pid= microsocks_pid= account=
cleanup() {
    [ -n "$dante_pid" ] && kill "$dante_pid" 2>/dev/null || true
    [ -n "$microsocks_pid" ] && kill "$microsocks_pid" 2>/dev/null || true
    [ -n "$account" ] && userdel "$account" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 143" TERM INT

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
random_port() { echo $((20000 + (RANDOM * 32768 + RANDOM) % 40000)); }
secret() { head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# Starts a server with start_NAME PORT until one takes a free port; sets NAME_port.
start_on_free_port() {
    local name=$1 port
    for _ in $(seq 20); do
        port=$(random_port)
        listening "$port" && continue
        "start_$name" "$port"
        for _ in $(seq 50); do
            listening "$port" && { printf -v "${name}_port" %s "$port"; return 0; }
            "alive_$name" || break
            sleep 0.1
        done
        "stop_$name"
    done
    fail "$name did not start on a free port"
}

dante_user= dante_password=
# Not as root, dante keeps to the user it runs as.
privileged=$(id -un) unprivileged=$(id -un)
if [ "$(id -u)" = 0 ]; then
    privileged=root unprivileged=nobody
    account="hvp$$x$RANDOM"
    useradd -M -s /usr/sbin/nologin "$account"
    dante_user=$account dante_password=$(secret)
    echo "$account:$dante_password" | chpasswd
else
    echo "not root: no throwaway account, so dante's user name cases are skipped"
fi

start_dante() {
    cat >"$work/danted.conf" <<EOF
logoutput: $work/danted.log
internal: 127.0.0.1 port = $1
external: 127.0.0.1
clientmethod: none
socksmethod: username none
user.privileged: $privileged
user.unprivileged: $unprivileged
client pass {
    from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
    from: 127.0.0.0/8 to: 127.0.0.0/8
    command: connect
    proxyprotocol: socks_v4
    socksmethod: none
}
socks pass {
    from: 127.0.0.0/8 to: 127.0.0.0/8
    command: connect
    proxyprotocol: socks_v5
    socksmethod: username
}
EOF
    danted -V -f "$work/danted.conf" >/dev/null 2>&1 || { danted -V -f "$work/danted.conf"; fail "dante config"; }
    # In the foreground, so that its process is this script's child.
    danted -f "$work/danted.conf" -p "$work/danted.pid" </dev/null >/dev/null 2>&1 &
    dante_pid=$!
}
alive_dante() { kill -0 "$dante_pid" 2>/dev/null; }
stop_dante() { kill "$dante_pid" 2>/dev/null || true; wait "$dante_pid" 2>/dev/null || true; dante_pid=; }

microsocks_user=loader microsocks_password=$(secret)
start_microsocks() {
    microsocks -i 127.0.0.1 -p "$1" -u "$microsocks_user" -P "$microsocks_password" </dev/null >/dev/null 2>&1 &
    microsocks_pid=$!
}
alive_microsocks() { kill -0 "$microsocks_pid" 2>/dev/null; }
stop_microsocks() { kill "$microsocks_pid" 2>/dev/null || true; wait "$microsocks_pid" 2>/dev/null || true; microsocks_pid=; }

start_on_free_port dante
start_on_free_port microsocks
echo "dante on $dante_port, microsocks on $microsocks_port"

status=0
HARVELO_DANTE_PORT=$dante_port HARVELO_DANTE_USER=$dante_user HARVELO_DANTE_PASSWORD=$dante_password \
HARVELO_MICROSOCKS_PORT=$microsocks_port HARVELO_MICROSOCKS_USER=$microsocks_user \
HARVELO_MICROSOCKS_PASSWORD=$microsocks_password \
    wine "$test_exe" --gtest_color=no </dev/null >"$work/tests.log" 2>&1 || status=$?
cat "$work/tests.log"
if [ "$status" != 0 ]; then
    echo "== dante's log"
    cat "$work/danted.log" 2>/dev/null || true
    fail "real_proxy_tests exited with $status"
fi
alive_dante || fail "dante ended during the tests"
alive_microsocks || fail "microsocks ended during the tests"
echo PASS
