#!/bin/sh
# man_lint.sh PAGE...: each manual page goes through groff, every warning on,
# as man renders it for a UTF-8 terminal, without a word from groff. The page
# comes on standard input: given a path, groff's preprocessor writes it into
# the document, where troff rejects the bytes of a folder named in Chinese.
# An English page, under man1/ of no language's folder, must also render as
# man renders it in the C locale, for an ASCII terminal.
set -u
if ! command -v groff >/dev/null; then
    echo "no groff here: apt-get install groff-base"
    exit 77
fi
failed=0
for page in "$@"; do
    if [ ! -r "$page" ]; then
        echo "cannot read $page"
        failed=1
        continue
    fi
    warnings=$(groff -K utf8 -Tutf8 -man -ww -z <"$page" 2>&1)
    case $page in
    */man/man1/*) warnings=$warnings$(LC_ALL=C groff -K utf8 -Tascii -man -ww -z <"$page" 2>&1) ;;
    esac
    if [ -n "$warnings" ]; then
        printf '%s\n' "$warnings"
        failed=1
    else
        echo "clean: $page"
    fi
done
exit $failed
