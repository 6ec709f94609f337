#!/usr/bin/env bash
# Installs what is missing (scripts/setup-machine.sh, quick when nothing is), builds everything
# and runs every test under Wine, in a private prefix made for this run.
# The tests of refusals (label "unprivileged") need a user whom a read-only file refuses, as
# Windows refuses everybody: run as root, this script makes a throwaway user with a prefix of
# its own for them and runs them beside the rest; run as another user, it runs everything as
# that user.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/fixed-layout.sh"
build=${BUILD_DIR:-$top/build}
"$top/scripts/setup-machine.sh"
"$top/scripts/build.sh" "$build"

# Wine keeps DOS attributes in extended attributes; some temporary folders (a tmpfs) drop them.
keeps_user_xattrs() {
    local probe
    probe=$(mktemp "$1/harvelo-xattr.XXXXXX") || return 1
    setfattr -n user.harvelo -v 1 "$probe" 2>/dev/null
    local kept=$?
    rm -f "$probe"
    return $kept
}
if command -v setfattr >/dev/null && ! keeps_user_xattrs "${TMPDIR:-/tmp}"; then
    # /var/tmp first: the unprivileged user must reach its prefix, which a build under /root bars.
    if keeps_user_xattrs /var/tmp; then
        export WINE_ENV_BASE=/var/tmp
    else
        mkdir -p "$build/wine-env"
        export WINE_ENV_BASE="$build/wine-env"
    fi
fi

. "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
cd "$build"

# A run whose Wine server aborts (see wine_env_servers_run) is stopped as soon as the server is
# gone and made again from the start, once, in new prefixes; a second abort fails the run.
attempt=${HARVELO_TEST_ATTEMPT:-1}
ctests=()
stop_ctests() {
    local pid
    for pid in "${ctests[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
}
trap 'stop_ctests; exit 130' INT TERM

# Starts a ctest in a process group of its own, so that it can be stopped with every test it runs.
start_ctest() {
    setsid ctest "$@" &
    ctests+=("$!")
}

# The run is void: its ctests and every Wine process of its prefixes end, and it is made again.
run_again() {
    echo "---- Wine's server of the tests' prefix ended during attempt $attempt of the run (${WINE_ENV_GONE:-}); it said:" >&2
    wine_env_server_logs >&2
    stop_ctests
    wine_env_kill_prefix "$WINEPREFIX"
    if [ -n "${HARVELO_TEST_USER_PREFIX:-}" ]; then wine_env_kill_prefix "$HARVELO_TEST_USER_PREFIX"; fi
    if [ "$attempt" -ge 2 ]; then
        echo "---- no result of this run counts, and it has been made twice: it fails" >&2
        exit 1
    fi
    echo "---- no result of this attempt counts: the run starts again in new prefixes" >&2
    trap - EXIT INT TERM
    wine_env_stop || true
    cd "$top"
    exec env HARVELO_TEST_ATTEMPT=$((attempt + 1)) "$top/scripts/run-tests.sh" "$@"
}

if [ "$(id -u)" != 0 ]; then
    wine_env_start
    start_ctest --output-on-failure --parallel "$(nproc)" "$@"
    wine_env_watch "${ctests[@]}" || run_again "$@"
    status=0
    wait "${ctests[0]}" || status=$?
    wine_env_servers_run || run_again "$@"
    exit "$status"
fi

wine_env_start_unprivileged
if ! wine_env_as_test_user test -r "$build/bin/service_tests.exe"; then
    # A build the user cannot reach (under /root, say): it runs a copy of the programs.
    cp -a "$build/bin" "$HARVELO_TEST_USER_HOME/bin"
    chown -R "$HARVELO_TEST_USER" "$HARVELO_TEST_USER_HOME/bin"
    export HARVELO_TEST_BIN="$build/bin" HARVELO_TEST_BIN_COPY="$HARVELO_TEST_USER_HOME/bin"
fi
wine_env_start
wine_env_wait_unprivileged
unprivileged_log=$(mktemp "${TMPDIR:-/tmp}/harvelo-unprivileged.XXXXXX")
# The second ctest reads the same tests through a folder of its own, where it keeps its own
# Testing/Temporary (LastTest.log, the cost data) apart from the first one's.
unprivileged_tests="$build/unprivileged-run"
mkdir -p "$unprivileged_tests"
printf 'subdirs("%s")\n' "$build" >"$unprivileged_tests/CTestTestfile.cmake"
start_ctest --test-dir "$unprivileged_tests" --output-on-failure --parallel 2 -L unprivileged "$@" \
    >"$unprivileged_log" 2>&1
start_ctest --output-on-failure --parallel "$(nproc)" -LE unprivileged "$@"
wine_env_watch "${ctests[@]}" || { rm -f "$unprivileged_log"; run_again "$@"; }
status=0
for pid in "${ctests[@]}"; do wait "$pid" || status=$?; done
if ! wine_env_servers_run; then
    rm -f "$unprivileged_log"
    run_again "$@"
fi
echo "---- tests run as the unprivileged user $HARVELO_TEST_USER ----"
cat "$unprivileged_log"
rm -f "$unprivileged_log"
exit "$status"
