#!/bin/sh
# standards.sh SOURCE COMPILER STANDARD... -- OPTION...: compiles and links
# SOURCE with COMPILER at each STANDARD (-std=STANDARD) with the OPTIONs,
# then once with no option at all, as a student would type "g++ main.cpp".
# A build fails its row on a nonzero status or on any output: with warnings
# as errors a warning shows as an error, and with none turned on it still
# shows. c++23 is asked for as c++2b of a compiler that knows no c++23 yet;
# one that knows neither (g++ 10) cannot measure that row, and the test then
# reports itself skipped (status 77) unless another row failed.
set -u
export LC_ALL=C
source=$1
cxx=$2
shift 2
standards=
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    standards="$standards $1"
    shift
done
[ "$#" -gt 0 ] && shift # the rest are the options
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "no compiler $cxx here"
    exit 1
fi
[ -r "$source" ] || { echo "cannot read $source"; exit 1; }
case $source in
/*) ;;
*) source=$PWD/$source ;;
esac
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

knows() { # STANDARD: whether the compiler takes -std=STANDARD
    "$cxx" -std="$1" -E -x c++ /dev/null >/dev/null 2>&1
}

# The value of __cplusplus at a standard (or with no option), which says
# what the compiler took the option for.
cplusplus() {
    "$cxx" "$@" -dM -E -x c++ /dev/null 2>/dev/null | sed -n 's/^#define __cplusplus //p'
}

# row NAME CPLUSPLUS COMMAND...: runs the build COMMAND in a folder of its
# own, which must then hold the program, and prints a line of the table;
# below a failed one, what the compiler said.
failed=0
skipped=0
rows=0
row() {
    name=$1
    value=$2
    shift 2
    rows=$((rows + 1))
    mkdir "$scratch/$rows" || exit 1
    output=$(cd "$scratch/$rows" && "$@" 2>&1)
    status=$?
    if [ "$status" -eq 0 ] && [ -z "$(find "$scratch/$rows" -type f -size +0)" ]; then
        output="${output:+$output
}no program made"
        status=1
    fi
    if [ "$status" -eq 0 ] && [ -z "$output" ]; then
        printf '%-18s %-12s clean\n' "$name" "$value"
    else
        printf '%-18s %-12s FAILED (status %s)\n' "$name" "$value" "$status"
        printf '%s\n' "$output" | sed 's/^/    /'
        failed=1
    fi
}

echo "$cxx: $("$cxx" --version | head -n 1)"
echo "options: $*"
printf '%-18s %-12s %s\n' standard __cplusplus result
for standard in $standards; do
    name=$standard
    if [ "$standard" = c++23 ] && ! knows c++23; then
        standard=c++2b
        name="c++23 (as c++2b)"
        if ! knows c++2b; then
            printf '%-18s %-12s skipped: no -std=c++23 or -std=c++2b here\n' c++23 -
            skipped=1
            continue
        fi
    fi
    row "$name" "$(cplusplus -std="$standard")" "$cxx" -std="$standard" "$@" -o menu "$source"
done
# The compiler's own standard and warnings, and its own name for the
# program (a.out, or a.exe for Windows).
row "no option" "$(cplusplus)" "$cxx" "$source"
[ "$failed" -eq 0 ] && [ "$skipped" -eq 1 ] && exit 77
exit $failed
