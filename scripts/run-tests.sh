#!/usr/bin/env bash
# Builds everything and runs every test under Wine, in a private prefix made for this run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/build.sh" "$build"

. "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
