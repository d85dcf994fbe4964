#!/bin/sh
# imports.sh OBJDUMP PROGRAM: fails unless the Windows program needs
# KERNEL32.dll and msvcrt.dll alone, which every Windows has: not
# libstdc++-6.dll or libwinpthread-1.dll, nor ucrtbase.dll and the
# api-ms-win-crt DLLs, which Windows 7 and 8.1 lack without an update.
set -eu
export LC_ALL=C
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$dlls"
[ -n "$dlls" ] || exit 1
! echo "$dlls" | grep -viqE '^(kernel32|msvcrt)\.dll$'
