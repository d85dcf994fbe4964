#!/bin/sh
# alone.sh PROGRAM: runs the program in a root that holds nothing but
# itself (no C library, no /dev, no /proc) with "1" and Enter on its input;
# it must write exactly the menu's 32 bytes and end with status 0. Needs
# root, or user namespaces to be root in; reports itself skipped without.
set -eu
export LC_ALL=C
# 请选择序号1.用户功能,2管理员功能 in GBK.
menu_hex=c7ebd1a1d4f1d0f2bac5312ed3c3bba7b9a6c4dc2c32b9dcc0edd4b1b9a6c4dc
if [ "$(id -u)" -eq 0 ]; then
    set -- "$1" chroot
elif unshare -r true 2>/dev/null; then
    set -- "$1" unshare -r chroot
else
    echo "neither root nor a user namespace to be root in: skipped"
    exit 77
fi
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
root=$work/root
mkdir "$root"
cp "$program" "$root/menu"
status=0
printf '1\n' | "$@" "$root" /menu >"$work/out" || status=$?
got=$(od -An -tx1 "$work/out" | tr -d ' \n')
echo "in a root of $(ls -A "$root"): status $status, wrote $got"
[ "$status" -eq 0 ] && [ "$got" = "$menu_hex" ]
