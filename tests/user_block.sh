#!/bin/sh
# The built program holds `user` as one static block of 122,000 bytes:
# zero-filled storage in .bss, which nm marks B, of a symbol that readelf
# types OBJECT. A thread-local block (one a thread) keeps its name, size and
# B, but readelf types it TLS, and the program gets a TLS segment of its size.
set -eu
for tool in nm readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "no $tool here: apt-get install binutils"
        exit 77
    fi
done
program=$1
status=0

line=$(nm -S --defined-only "$program" | awk '$4 == "user"')
echo "nm: ${line:-user: not in the program}"
# shellcheck disable=SC2086 # split into its fields on purpose
set -- $line
if [ "$#" -ne 4 ] || [ "$((0x$2))" -ne 122000 ] || [ "$3" != B ]; then
    status=1
fi

# Num: Value Size Type Bind Vis Ndx Name; readelf gives a large size in hex.
line=$(readelf -sW "$program" | awk '$8 == "user" && $7 != "UND"')
echo "readelf: ${line:-user: not in the program}"
# shellcheck disable=SC2086 # split into its fields on purpose
set -- $line
section=
if [ "$#" -eq 8 ]; then
    section=$(readelf -SW "$program" | sed -n "s/^ *\[ *$7\] \([^ ]*\) .*/\1/p")
    echo "in section ${section:-$7}"
fi
if [ "$#" -ne 8 ] || [ "$(($3))" -ne 122000 ] || [ "$4" != OBJECT ] || [ "$section" != .bss ]; then
    status=1
fi

# Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align
tls=$(readelf -lW "$program" | awk '$1 == "TLS" { print $6 }')
echo "TLS segment: ${tls:-none}"
if [ -n "$tls" ] && [ "$((tls))" -ge 122000 ]; then
    status=1
fi
exit "$status"
