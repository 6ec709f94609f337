#!/usr/bin/env bash
# Runs a test program under Wine as the unprivileged user that wine_env_start_unprivileged made,
# in that user's own prefix, where a read-only file refuses writing as on Windows. Without such
# a user (run-tests.sh run by an unprivileged user already, or a developer's own ctest run), in
# the caller's prefix.
# Usage: as-test-user.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
. "$(dirname "$0")/fixed-layout.sh"
if [ -n "${HARVELO_TEST_USER:-}" ] && [ "$(id -u)" = 0 ]; then
    program=$1
    shift
    if [ -n "${HARVELO_TEST_BIN_COPY:-}" ] && [ "${program#"$HARVELO_TEST_BIN"/}" != "$program" ]; then
        program="$HARVELO_TEST_BIN_COPY/${program#"$HARVELO_TEST_BIN"/}"
    fi
    set -- "$program" "$@"
    exec setpriv --reuid="$HARVELO_TEST_USER" --regid="$(id -g "$HARVELO_TEST_USER")" --init-groups \
        env HOME="$HARVELO_TEST_USER_HOME" USER="$HARVELO_TEST_USER" LOGNAME="$HARVELO_TEST_USER" \
        WINEPREFIX="$HARVELO_TEST_USER_PREFIX" wine "$@"
fi
exec wine "$@"
