#!/usr/bin/env bash
# Benchmarks of the service under Wine: builds everything as the tests do, runs the benchmarks
# in a private Wine prefix (their scratch folders are inside it and go with it), prints the table
# of figures and writes bench/RESULTS.md whole: the machine, its load, every row and the account
# of how they were measured, all from this one run. A benchmark that fails or runs past its limit
# leaves bench/RESULTS.md as it was.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/fixed-layout.sh"
build=${BUILD_DIR:-$top/build}
benchmarks=(reply_benchmark scale_benchmark service_benchmark table_benchmark)
# Far beyond what each takes on a machine of its own (a few minutes).
limit_seconds=3600
# The benchmarks' own Wine messages: errors and fixmes, on their error output, which is kept apart
# from the figures and shown when a benchmark fails. It starts with -all so that Debian's wine
# script does not add its hint about wine32 to it.
bench_winedebug=-all,err+all,fixme+all

load() { cut -d' ' -f1-3 /proc/loadavg; }
started_at=$(date -u '+%Y-%m-%d %H:%M UTC')
load_at_start=$(load)

echo "== building"
"$top/scripts/build.sh" "$build" >/dev/null

. "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start
output="$WINE_ENV_ROOT/output"
mkdir -p "$output"

# The scale benchmark's store of small files: Wine deletes them slowly, so it is removed here.
export HARVELO_BENCH_SCRATCH='C:\bench-scratch'
scratch="$WINEPREFIX/drive_c/bench-scratch"

cd "$build/bin"
runs=""
for name in "${benchmarks[@]}"; do
    echo "== $name"
    began=$SECONDS
    before=$(load)
    status=0
    WINEDEBUG=$bench_winedebug timeout --kill-after=30 "$limit_seconds" wine "$name.exe" --gtest_color=no \
        </dev/null >"$output/$name.txt" 2>"$output/$name.err" &
    benchmark=$!
    # No figure of a benchmark whose Wine server aborted counts (see wine_env_servers_run).
    server_gone=
    if ! wine_env_watch "$benchmark"; then
        server_gone=1
        kill "$benchmark" 2>/dev/null || true
        wine_env_kill_prefix "$WINEPREFIX"
    fi
    wait "$benchmark" || status=$?
    if [ -n "$server_gone" ]; then
        cat "$output/$name.txt"
        echo "---- Wine's server of the prefix ended during $name (${WINE_ENV_GONE:-}); it said:" >&2
        wine_env_server_logs >&2
        echo "no figure of $name counts; bench/RESULTS.md is left as it was: run bench.sh again" >&2
        exit 1
    fi
    if [ "$status" != 0 ]; then
        took=$((SECONDS - began))
        cat "$output/$name.txt"
        if [ ! -s "$output/$name.txt" ]; then
            # Not even gtest's first line, which it writes out at once: the program ended, or was
            # ended, before its main got that far, or Wine could not run it.
            echo "$name printed nothing: it ended after $took s with exit status $status (the low byte of its" \
                "exit code, or Wine's own status when Wine could not run it)" >&2
        fi
        echo "---- $name: its error output, with Wine's error and fixme messages ----" >&2
        if [ -s "$output/$name.err" ]; then cat "$output/$name.err" >&2; else echo "(none)" >&2; fi
        echo "----" >&2
        # Whether Wine still runs a program in the prefix: a broken prefix or a lost wine server
        # fails this too.
        probe=0
        timeout 60 wine cmd /c exit 7 </dev/null >/dev/null 2>&1 || probe=$?
        if [ "$probe" = 7 ]; then
            echo "Wine still runs programs in the prefix" >&2
        else
            echo "Wine no longer runs a program in the prefix (exit status $probe instead of 7)" >&2
        fi
        # A full disk loses every line of the output, and the error output with it.
        echo "free space where the prefix and the outputs are: $(df -h --output=avail "$WINE_ENV_ROOT" | tail -1)" >&2
        if [ "$status" = 124 ] || [ "$status" = 137 ]; then
            echo "$name ran past its limit of $limit_seconds s; bench/RESULTS.md is left as it was" >&2
        else
            echo "$name failed after $took s (exit status $status); bench/RESULTS.md is left as it was" >&2
        fi
        exit 1
    fi
    rm -rf "$scratch"
    echo "   $((SECONDS - began)) s"
    runs+="| $name | $((SECONDS - began)) s | $before |
"
done
load_at_end=$(load)
ended_at=$(date -u '+%H:%M UTC')

rows=$(for name in "${benchmarks[@]}"; do sed -n 's/\r$//; s/^ROW //p' "$output/$name.txt"; done)
how=$(for name in "${benchmarks[@]}"; do sed -n 's/\r$//; s/^HOW \(.*\)$/- \1/p' "$output/$name.txt"; done)
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
memory=$(LC_ALL=C awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
wine_version=$(wine --version 2>/dev/null)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -1)

# The benchmarks keep up to about three cores busy themselves; a load above one before they
# start is someone else's work.
busy=""
if awk -v load="${load_at_start%% *}" 'BEGIN { exit !(load > 1.0) }'; then
    busy="
**The machine was not quiet when the run began** (load average ${load_at_start%% *} over the last
minute, before the build): other work shared it, so the times below may be longer and more spread
than on a machine of their own. The memory figures and the verdicts on growth are not affected."
fi

table="| what | figure | goal | verdict |
|---|---|---|---|
$rows"
echo
echo "$table"

cat >"$top/bench/RESULTS.md" <<RESULTS
# Benchmark results

Written whole by \`scripts/bench.sh\` in one run, from $started_at to $ended_at; every figure below
is of that run.

| machine | |
|---|---|
| CPU | $cpu |
| cores | $(nproc) |
| memory | $memory |
| system | $(uname -sr) |
| Wine | $wine_version, prefix made for the run, locale ru_RU.UTF-8 |
| build | $build_type, $compiler, through scripts/build.sh |
| load average (1, 5, 15 min) at the start, before the build | $load_at_start |
| load average (1, 5, 15 min) at the end | $load_at_end |
$busy

| benchmark | time | load average at its start (the run's own work before it included) |
|---|---|---|
$runs
$table

## How they were measured

- Every benchmark is a GoogleTest program of its own (\`bench/\`), run once under Wine in the
  prefix of the run, one after the other, each cut off after $limit_seconds s; the rows and the
  paragraphs below are what the programs printed in this run, with the numbers their code uses.
$how
RESULTS
echo
echo "written: bench/RESULTS.md"
