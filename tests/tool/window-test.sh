#!/usr/bin/env bash
# The tool's window for real: its own X display (Xvfb) and its own Wine prefix made with that
# display set (windows do not appear in a prefix whose desktop started without one). Runs the
# in-process window tests, then starts Renumo.exe beside a fixture "Data" folder, presses Enter,
# and reads the result through the window (a small Win32 probe), xdotool and the disk.
# Usage: window-test.sh FORM_TESTS_EXE RENUMO_EXE PROBE_EXE ARTIFACTS_DIR
set -euo pipefail
form_tests=$1 renumo=$2 probe_exe=$3 artifacts=$4
mkdir -p "$artifacts"

top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/fixed-layout.sh"
. "$top/scripts/wine-env.sh"  # for wine_env_server_dir only: this prefix is made below
work=$(mktemp -d "${TMPDIR:-/tmp}/renumo-window.XXXXXX")
xvfb_pid= renumo_pid= own_prefix=
cleanup() {
    [ -n "$renumo_pid" ] && kill "$renumo_pid" 2>/dev/null || true
    # Only this script's prefix: the one the run script made serves the other tests.
    if [ -n "$own_prefix" ]; then
        local server_dir
        server_dir=$(wine_env_server_dir "$own_prefix")
        WINEPREFIX=$own_prefix wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX=$own_prefix wineserver -w >/dev/null 2>&1 || true
        if [ -n "$server_dir" ]; then rm -rf "$server_dir"; fi
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A free display, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

own_prefix="$work/prefix"
export WINEPREFIX=$own_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
wineboot -i </dev/null >"$work/wineboot.log" 2>&1
wineserver -w
wineserver -p
(wine cmd /c "ping -n 3600 127.0.0.1 >NUL" </dev/null >/dev/null 2>&1 &)

echo "== window tests in process"
if ! wine "$form_tests" --gtest_color=no </dev/null >"$work/form-tests.log" 2>&1; then
    cat "$work/form-tests.log"; fail "tool_form_tests"
fi
grep -a -E '^\[  (PASSED|FAILED) ' "$work/form-tests.log"

tool="$WINEPREFIX/drive_c/Renumo"
mkdir -p "$tool"
cp "$renumo" "$tool/Renumo.exe"
cp "$probe_exe" "$work/probe.exe"

probe() {  # probe WHAT -> the answer in UTF-8 on stdout (empty when there is no window)
    rm -f "$work/answer"
    wine "$work/probe.exe" "$1" "$work/answer" </dev/null >/dev/null 2>&1 || true
    [ -f "$work/answer" ] && iconv -f CP1251 -t UTF-8 "$work/answer" | tr -d '\r' || true
}
expect_memo() {  # expect_memo LINE... : the memo holds exactly these lines
    local expected actual
    expected=$(printf '%s\n' "$@")
    for _ in $(seq 100); do
        actual=$(probe memo)
        [ "$actual" = "$expected" ] && [ "$(probe button)" = enabled ] && return 0
        renumo_runs
        sleep 0.2
    done
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    import -window "$window" "$artifacts/renumo-failure.png" || true
    fail "memo text"
}
renumo_runs() {
    kill -0 "$renumo_pid" 2>/dev/null && return 0
    cat "$work/renumo.log" >&2
    fail "Renumo ended"
}
start_renumo() {
    (cd "$tool" && exec wine Renumo.exe </dev/null >"$work/renumo.log" 2>&1) &
    renumo_pid=$!
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --classname renumo.exe 2>/dev/null | head -1) || true
        [ -n "$window" ] && return 0
        renumo_runs
        sleep 0.1
    done
    fail "no window"
}
close_renumo() {
    [ "$(probe close)" = sent ] || fail "no window to close"
    for _ in $(seq 100); do kill -0 "$renumo_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$renumo_pid" 2>/dev/null && fail "Renumo did not end when its window was closed"
    renumo_pid=
}

echo "== resources"
wine "$work/probe.exe" resources "C:\\Renumo\\Renumo.exe" "$work/resources" </dev/null >/dev/null 2>&1 || fail "resource probe"
grep -q '^icon group MAINICON: yes' "$work/resources" || fail "no MAINICON"
grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$work/resources" || fail "manifest: common controls 6"
grep -q 'level="asInvoker"' "$work/resources" || fail "manifest: asInvoker"
grep -q '^translations: 1, first 0419 1251' "$work/resources" || fail "one Russian translation, code page 1251"
grep -q '^041904E3 FileVersion: 1.0.0.0' "$work/resources" || fail "FileVersion"

echo "== a legacy store"
data="$tool/Data"
mkdir -p "$data/12345" "$data/abcde"
printf 'first day' >"$data/12345/12345-010203.bin"
printf 'other device' >"$data/12345/54321-010203.bin"
printf 'timed' >"$data/54321-010203-143005.sbin"
printf 'notes' >"$data/notes.txt"

start_renumo
caption=$(xdotool getwindowname "$window")
[ "$caption" = "Преобразование в 7-значный формат v1.0" ] || fail "caption [$caption]"
[ "$(probe caption)" = "$caption" ] || fail "caption through the window"
[ "$(probe memo)" = "" ] || fail "the memo starts empty"

xdotool key --window "$window" Return
expect_memo "Переименование папок…" "[12345] -> [0012345]" "Переименована 1 папка" "" \
    "Переименование файлов в папках…" "0012345\\12345-010203.bin -> 0012345\\0012345-030201.bin" \
    "Переименован 1 файл" "" "Переименование файлов в Data-папке…" \
    "54321-010203-143005.sbin -> 0054321\\0054321-030201-143005.sbin" "Переименован 1 файл"
import -window "$window" "$artifacts/renumo-converted.png"

[ "$(cat "$data/0012345/0012345-030201.bin")" = "first day" ] || fail "renamed day file"
[ "$(cat "$data/0012345/54321-010203.bin")" = "other device" ] || fail "another device's file was touched"
[ "$(cat "$data/0054321/0054321-030201-143005.sbin")" = "timed" ] || fail "moved day file"
[ -d "$data/abcde" ] && [ "$(cat "$data/notes.txt")" = notes ] || fail "other entries were touched"
[ ! -e "$data/12345" ] && [ ! -e "$data/54321-010203-143005.sbin" ] || fail "legacy names left"
[ "$(find "$data" -type f | wc -l)" = 4 ] || fail "the store has lost or gained files"

echo "== a second press finds nothing to convert"
xdotool key --window "$window" Return
expect_memo "Переименование папок…" "Нет папок для преобразования" "" "Переименование файлов в папках…" \
    "Нет файлов для преобразования" "" "Переименование файлов в Data-папке…" "Нет файлов для преобразования"
close_renumo

echo "== no data folder"
mv "$data" "$tool/Data.converted"
start_renumo
xdotool key --window "$window" Return
expect_memo "Нет Data-папки"
import -window "$window" "$artifacts/renumo-no-data-folder.png"
close_renumo
echo "PASS"
