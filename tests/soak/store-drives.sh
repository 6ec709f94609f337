#!/usr/bin/env bash
# Runs the store tests that need drives of their own: Q: mapped to a folder that comes and goes,
# as a removable medium does, and R: mapped to a small file system. The small file system is a
# tmpfs mounted in a user and mount namespace of this script's own (no root needed); Wine's
# server opens the files, so it runs in that namespace too, with a Wine prefix of its own.
# Usage: store-drives.sh TEST_EXE GTEST_FILTER
set -euo pipefail
if [ -z "${STORE_DRIVES_NAMESPACE:-}" ]; then
    if unshare --user --map-root-user --mount true 2>/dev/null; then
        exec env STORE_DRIVES_NAMESPACE=1 unshare --user --map-root-user --mount bash "$0" "$@"
    fi
    # No user namespaces here: a root that may mount still gets the small file system.
    export STORE_DRIVES_NAMESPACE=none
fi
exe=$1 filter=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/fixed-layout.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/harvelo-drives.XXXXXX")
. "$top/scripts/wine-env.sh"
# The run's own prefix serves the other tests: only this script's may be stopped here.
unset WINEPREFIX WINE_ENV_ROOT
cleanup() {
    wine_env_stop
    umount "$work/small" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/small"
small_drive=
if mount -t tmpfs -o size=1m tmpfs "$work/small" 2>/dev/null; then
    small_drive=R:
else
    echo "no small file system can be mounted on this machine: the full-drive cases are skipped (under CI they fail)" >&2
fi
wine_env_start
ln -s "$work/medium" "$WINEPREFIX/dosdevices/q:"
[ -n "$small_drive" ] && ln -s "$work/small" "$WINEPREFIX/dosdevices/r:"

export HARVELO_TEST_REMOVABLE_DRIVE=Q: HARVELO_TEST_SMALL_DRIVE=$small_drive
export HARVELO_TEST_REMOVABLE_MEDIUM="Z:${work//\//\\}\\medium"
wine "$exe" --gtest_color=no --gtest_filter="$filter" </dev/null
