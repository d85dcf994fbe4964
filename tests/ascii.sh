#!/bin/sh
# ascii.sh FILE...: fails if a byte of 0x80 or above stands in any FILE.
# Visual Studio reads a source without a byte-order mark in the user's code
# page, and in code page 936 a byte from 0x81 on takes the next byte, a line
# break too, as the second half of a character.
set -u
export LC_ALL=C
[ "$#" -gt 0 ] || { echo "no file named"; exit 1; }
failed=0
for file in "$@"; do
    if [ ! -r "$file" ]; then
        echo "cannot read $file"
        failed=1
    elif grep -n "$(printf '[\200-\377]')" "$file"; then
        echo "bytes outside ASCII on the lines above: $file"
        failed=1
    else
        echo "ASCII: $file"
    fi
done
exit $failed
