#!/usr/bin/env bash
# Benchmarks of the service under Wine: builds what they need, runs them in a private Wine
# prefix (their scratch folders are inside it and go with it), prints the table of figures and
# writes it with the machine's description into bench/RESULTS.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
benchmarks=(reply_benchmark scale_benchmark service_benchmark table_benchmark)

cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "== building ${benchmarks[*]} and Harvelo"
cmake --build "$build" --parallel "$(nproc)" --target Harvelo "${benchmarks[@]}" >/dev/null

. "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start
output="$WINE_ENV_ROOT/output"
mkdir -p "$output"

# The scale benchmark's store of small files: Wine deletes them slowly, so it is removed here.
export HARVELO_BENCH_SCRATCH='C:\bench-scratch'
scratch="$WINEPREFIX/drive_c/bench-scratch"

cd "$build/bin"
for name in "${benchmarks[@]}"; do
    echo "== $name"
    started=$SECONDS
    if ! wine "$name.exe" --gtest_color=no </dev/null >"$output/$name.txt" 2>&1; then
        cat "$output/$name.txt"
        echo "$name failed; bench/RESULTS.md is left as it was" >&2
        exit 1
    fi
    rm -rf "$scratch"
    echo "   $((SECONDS - started)) s"
done

rows=$(for name in "${benchmarks[@]}"; do sed -n 's/\r$//; s/^ROW //p' "$output/$name.txt"; done)
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
memory=$(LC_ALL=C awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
wine_version=$(wine --version 2>/dev/null)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -1)

table="| what | figure | goal | verdict |
|---|---|---|---|
$rows"
echo
echo "$table"

cat >"$top/bench/RESULTS.md" <<RESULTS
# Benchmark results

Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'); figures of one run.

| machine | |
|---|---|
| CPU | $cpu |
| cores | $(nproc) |
| memory | $memory |
| system | $(uname -sr) |
| Wine | $wine_version, prefix made for the run, locale ru_RU.UTF-8 |
| build | $build_type, $compiler |

$table

## How they were measured

- Replies, the yardsticks: the client holds the whole reply in one buffer, allocated once its
  length is known, and appends the block when the read that completes it returns. The copy
  "received whole, then one write" has that shape; the copy "each piece written as it comes"
  streams. The plain receiver against the test data server shows what that server's sending
  allows.
- Replies, the set-up: a service object and its client thread in the benchmark's own process,
  the poll started as the scheduler starts it, with the benchmark's thread as the main thread;
  the test data server in the same process. One device, one day file that fills the reply:
  header, one entry and one block. Medians of 3 rounds; every stored file is compared with the
  server's bytes. The server reads the whole day into memory before its first byte goes out;
  that time is measured on its own and taken off the poll's time. The plain copies send from
  memory over 127.0.0.1 in pieces of 64 KiB, as the test data server does.
- Memory and stop: the installed service under Wine's service manager, polling the test data
  server once a second. The working set of its process is read with GetProcessMemoryInfo (the
  process from QueryServiceStatusEx), sampled every 10 ms while the reply runs, and its peak
  working set after it. The stop is asked while the server holds an exchange without answering.
- Largest table: in the benchmark's own process, a peer that answers with a 500 MiB reply of type 2
  whose table announces as many entries as fit (each without a block), made as it is sent; the
  peak working set of the process (GetProcessMemoryInfo) after the poll. Before the items were
  held by value the same reply peaked at 1685.7 MiB = the reply + 1185.7 MiB.
- Scale: in-process as the replies. Ten data servers, N devices with two day files each in the
  store; the servers have 64 bytes more of the newest day of every device, so every poll appends
  one block per device. The device lists are in no order. The growth is the exponent k of N^k
  over the whole range and between the two largest sizes.
- Scale, the lists and requests (N up to 250,000): the rebuild reads one device-list file of
  N lines, or ten of N/10. The request list is that of one server of N devices with every tenth
  of them also in the common list, in an order of its own, over an empty store: Wine looks up a
  name missing from a folder by reading the whole folder, so a store of 250,000 device folders
  cannot be scanned here in any useful time. The store scan alone is the making of the N + N/10
  items, each with its two day-file searches; the ratio shows what the sort and the removal of
  repeats add to it.
RESULTS
echo
echo "written: bench/RESULTS.md"
