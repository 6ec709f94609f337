#!/usr/bin/env bash
# Runs a Win32 test program under Wine in a prefix of its own, with a service control manager
# of its own: its service tests then run beside the others instead of waiting for the shared
# one. Usage: own-prefix-test.sh TEST_EXE [ARGUMENTS...]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/fixed-layout.sh"
test_exe=$1
shift

. "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start
wine "$test_exe" "$@"
