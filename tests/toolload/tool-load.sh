#!/usr/bin/env bash
# Runs the tool's load test under an X display (Xvfb) and a Wine prefix of its own, made with that
# display set: windows appear only in a prefix whose desktop started with one.
# Usage: tool-load.sh TEST_EXE
set -euo pipefail
exe=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/fixed-layout.sh"
. "$top/scripts/wine-env.sh"
# The run's own prefix serves the other tests: only this script's may be stopped here.
unset WINEPREFIX WINE_ENV_ROOT

work=$(mktemp -d "${TMPDIR:-/tmp}/renumo-load.XXXXXX")
xvfb_pid=
cleanup() {
    wine_env_stop
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

wine_env_start
wine "$exe" --gtest_color=no </dev/null
