#!/bin/sh
# doc_links.sh DOCUMENT...: fails unless every relative link in the Markdown
# DOCUMENTs, [text](target), names a file or folder that exists, and, where
# it gives one, an #anchor that a heading of that document makes. Anchors
# are made as GitHub makes them: the heading's text without its markup,
# lower-cased, with punctuation dropped and each space made a hyphen, and
# -1, -2... after a repeated one. Chinese headings keep their characters
# and lose their punctuation, of which this knows the marks listed below.
# Links to other sites (a scheme before the colon) are not followed. A
# document may end its lines CRLF and begin with a BOM, as a zip ships it.
# Only POSIX sh, awk and realpath: it runs wherever the tests build.
set -eu
export LC_ALL=C
[ "$#" -gt 0 ] || { echo "usage: doc_links.sh DOCUMENT..." >&2; exit 2; }
count=$#
for document; do # each made absolute, as the links are resolved
    [ -r "$document" ] || { echo "cannot read $document"; exit 1; }
    set -- "$@" "$(realpath "$document")"
done
shift "$count"
files=$(printf '%s\n' "$@")
# shellcheck disable=SC1112 # Chinese quotation marks, matched as data
records=$(awk '
    # The punctuation of Chinese text, in UTF-8, that a GitHub anchor drops.
    BEGIN {
        n = split("、 ， 。 ： ； （ ） “ ” ‘ ’ 《 》 ！ ？ — › … · 「 」 【 】", marks, " ")
    }
    function slug(text,    i) {
        gsub(/`/, "", text)
        while (match(text, /\[[^]]*\]\([^)]*\)/)) { # a link: its text
            inner = substr(text, RSTART + 1, RLENGTH - 1)
            sub(/\]\(.*/, "", inner)
            text = substr(text, 1, RSTART - 1) inner substr(text, RSTART + RLENGTH)
        }
        text = tolower(text)
        gsub(/[!-,.\/:-@[-^`{-~]/, "", text) # ASCII punctuation bar - and _
        for (i = 1; i <= n; i++)
            gsub(marks[i], "", text)
        gsub(/ /, "-", text)
        return text
    }
    # As a zip ships them too: CRLF line ends, and a BOM.
    { sub(/\r$/, "") }
    FNR == 1 { fenced = 0; sub(/^\357\273\277/, "") }
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^#+ / {
        text = $0
        sub(/^#+ +/, "", text)
        sub(/ +#* *$/, "", text)
        s = slug(text)
        key = FILENAME SUBSEP s
        if (key in seen)
            s = s "-" seen[key]++
        else
            seen[key] = 1
        print "A\t" FILENAME "\t" s
    }
    /^    / { next } # an indented code block
    {
        line = $0
        gsub(/`[^`]*`/, "", line) # code spans hold no links
        while (match(line, /\]\([^) ]+\)/)) {
            print "L\t" FILENAME "\t" FNR "\t" substr(line, RSTART + 2, RLENGTH - 3)
            line = substr(line, RSTART + RLENGTH)
        }
    }
' "$@")
anchors=$(printf '%s\n' "$records" | sed -n 's/^A\t//p')
failed=0
links=0
tab=$(printf '\t')
while IFS="$tab" read -r kind document line target; do
    [ "$kind" = L ] || continue
    case $target in
    *:*) continue ;; # another site: http:, https:, mailto:
    esac
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    case $target in
    *#*) anchor=${target#*#} ;;
    esac
    if [ -z "$path" ]; then
        resolved=$document
    else
        resolved=$(realpath -m "$(dirname "$document")/$path")
    fi
    if [ ! -e "$resolved" ]; then
        echo "$document:$line: $target: no such file or folder"
        failed=1
    elif [ -n "$anchor" ]; then
        if ! printf '%s\n' "$files" | grep -qxF "$resolved"; then
            echo "$document:$line: $target: an anchor in a document not checked here"
            failed=1
            continue
        fi
        if ! printf '%s\n' "$anchors" | grep -qxF "$resolved$tab$anchor"; then
            echo "$document:$line: $target: no heading there makes #$anchor"
            failed=1
        fi
    fi
done <<EOF
$records
EOF
[ "$links" -gt 0 ] || { echo "no relative link found: nothing was checked"; exit 1; }
[ "$failed" -eq 0 ] && echo "every one of $links relative links resolves"
exit "$failed"
