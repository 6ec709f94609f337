#!/usr/bin/env bash
# How CTest runs a test program: under Wine, as the caller's environment sets it up
# (scripts/wine-env.sh). When the program fails, one more line says with what exit status and
# after how long: a program that ends before it prints anything leaves nothing else behind.
. "$(dirname "$0")/fixed-layout.sh"
started=$(date +%s%N)
wine "$@"
status=$?
if [ "$status" != 0 ]; then
    elapsed=$((($(date +%s%N) - started) / 1000000))
    echo "wine-test: ${1##*/} ended with exit status $status after $elapsed ms" >&2
fi
exit "$status"
