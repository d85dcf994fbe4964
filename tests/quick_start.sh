#!/bin/sh
# quick_start.sh README...: prints the command lines of the first README's
# quick start, the indented lines of its section "## Quick start" (in Chinese
# "## 快速上手"). Fails unless there are exactly two, and unless every other
# README has the same. The pattern is UTF-8 bytes, matched as bytes: in a
# GBK locale the last byte of 手 and the backslash after it would be read as
# one character.
set -eu
export LC_ALL=C
commands() {
    sed -n '/^## \(Quick start\|快速上手\)$/,/^## /s/^    //p' "$1"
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
done
printf '%s\n' "$first"
