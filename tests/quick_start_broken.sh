#!/bin/sh
# quick_start_broken.sh QUICK_START README TRANSLATION: quick_start.sh run on
# the two READMEs as they are, which it must pass, then on copies of the
# translation broken one way at a time, a command line in it changed, each
# of which it must fail, naming the broken copy. A breakage that finds no
# line to change fails its case: it would test nothing.
set -eu
export LC_ALL=C
check=$1 readme=$2 translation=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

echo "-- the READMEs as they are"
if ! sh "$check" "$readme" "$translation" >"$scratch/out" 2>&1; then
    sed 's/^/   | /' "$scratch/out"
    echo "   FAILED: quick_start.sh failed, though nothing is broken"
    failed=1
fi

# broken TITLE SED: the translation changed by SED (a sed script), then
# checked against the README; the check must fail, naming the copy.
broken() {
    copy=$scratch/README.broken.md
    sed "$2" "$translation" >"$copy"
    echo "-- the translation with $1"
    if cmp -s "$copy" "$translation"; then
        echo "   FAILED: no line to change"
        failed=1
        return
    fi
    status=0
    sh "$check" "$readme" "$copy" >"$scratch/out" 2>&1 || status=$?
    sed 's/^/   | /' "$scratch/out"
    if [ "$status" -eq 0 ]; then
        echo "   FAILED: quick_start.sh passed it"
        failed=1
    elif ! grep -qF "$copy: its command lines differ" "$scratch/out"; then
        echo "   FAILED: status $status, not naming the broken copy's command lines"
        failed=1
    fi
}
broken "its sha256sum line checking every file" '/^    .*| sha256sum -c$/s/sha256sum -c$/sha256sum -c --ignore-missing/'
broken "its dnf line of the .rpm as yum's" '/^    .*dnf install \.\//s/dnf install/yum localinstall/'

[ "$failed" -eq 0 ] && echo "-- quick_start.sh failed each broken copy"
exit "$failed"
