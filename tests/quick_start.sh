#!/bin/sh
# quick_start.sh [--plain] README...: prints the command lines of the first
# README's quick start, the indented lines under "## Quick start" (in
# Chinese "## 快速上手") up to the next heading; with --plain, those under
# "### With a CMake older than 3.25" ("### CMake 早于 3.25 时"), the plain
# commands for a CMake without presets. Fails unless each of the two holds
# exactly two command lines, and unless every other README has the same.
# The patterns are UTF-8 bytes, matched as bytes: in a GBK locale the last
# byte of 手 and the backslash after it would be read as one character.
set -eu
export LC_ALL=C
quick_start='## \(Quick start\|快速上手\)'
plain='### \(With a CMake older than 3\.25\|CMake 早于 3\.25 时\)'
shown=$quick_start
if [ "${1-}" = --plain ]; then
    shown=$plain
    shift
fi
commands() { # HEADING README
    sed -n "/^$1\$/,/^#/s/^    //p" "$2"
}
check() { # WHAT HEADING README...
    what=$1
    heading=$2
    shift 2
    first=$(commands "$heading" "$1")
    if [ "$(printf '%s\n' "$first" | grep -c .)" -ne 2 ]; then
        echo "$1: $what must hold exactly two command lines" >&2
        exit 1
    fi
    for readme in "$@"; do
        if [ "$(commands "$heading" "$readme")" != "$first" ]; then
            echo "$readme: $what differs from that of $1" >&2
            exit 1
        fi
    done
}
check "the quick start" "$quick_start" "$@"
check "the section for a CMake older than 3.25" "$plain" "$@"
commands "$shown" "$1"
