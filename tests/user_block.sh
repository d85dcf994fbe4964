#!/bin/sh
# The built program holds `user`: 122,000 bytes (1dc90 in hex) in zero-filled
# storage, which nm marks B.
set -eu
if ! command -v nm >/dev/null; then
    echo "no nm here: apt-get install binutils"
    exit 77
fi
line=$(nm -S --defined-only "$1" | awk '$4 == "user"')
echo "${line:-user: not in the program}"
set -- $line
[ "$#" -eq 4 ] && [ "$2" = 000000000001dc90 ] && [ "$3" = B ]
