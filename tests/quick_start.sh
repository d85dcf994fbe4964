#!/bin/sh
# quick_start.sh README...: prints the command lines of the first README's
# quick start, the indented lines under "## Quick start" (in Chinese
# "## 快速上手") up to the next heading of any level. Fails unless it holds
# exactly two command lines, and unless every other README has the same two,
# and the same command lines elsewhere too, in the same order: a command
# mended in one language is mended in all.
# The patterns are UTF-8 bytes, matched as bytes: in a GBK locale the last
# byte of 手 and the backslash after it would be read as one character.
set -eu
export LC_ALL=C
heading='## \(Quick start\|快速上手\)'
commands() { # README
    sed -n "/^$heading\$/,/^#/s/^    //p" "$1"
}
first=$(commands "$1")
if [ "$(printf '%s\n' "$first" | grep -c .)" -ne 2 ]; then
    echo "$1: the quick start must hold exactly two command lines" >&2
    exit 1
fi
for readme in "$@"; do
    if [ "$(commands "$readme")" != "$first" ]; then
        echo "$readme: the quick start differs from that of $1" >&2
        exit 1
    fi
    if [ "$(grep '^    ' "$readme")" != "$(grep '^    ' "$1")" ]; then
        echo "$readme: its command lines differ from those of $1" >&2
        exit 1
    fi
done
printf '%s\n' "$first"
