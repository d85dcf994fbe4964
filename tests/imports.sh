#!/bin/sh
# imports.sh OBJDUMP PROGRAM: fails if the Windows program needs a DLL that
# not every Windows has, such as libstdc++-6.dll or libwinpthread-1.dll.
set -eu
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$dlls"
[ -n "$dlls" ] || exit 1
! echo "$dlls" | grep -viqE '^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
