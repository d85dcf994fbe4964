#!/bin/sh
# static.sh PROGRAM: fails unless the program needs nothing of the machine
# it runs on: no program interpreter (dynamic loader) and no shared library.
set -u
export LC_ALL=C
program=$1
if ! command -v readelf >/dev/null; then
    echo "no readelf here: apt-get install binutils"
    exit 77
fi
headers=$(readelf -lW "$program") || exit 1
dynamic=$(readelf -dW "$program") || exit 1
failed=0
if printf '%s\n' "$headers" | grep -q INTERP; then
    printf '%s\n' "$headers" | grep -A1 INTERP
    failed=1
else
    echo "no program interpreter"
fi
if printf '%s\n' "$dynamic" | grep -q NEEDED; then
    printf '%s\n' "$dynamic" | grep NEEDED
    failed=1
else
    echo "no shared library needed"
fi
exit $failed
