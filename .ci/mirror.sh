# shellcheck shell=bash
# .ci/mirror.sh, sourced by .ci/root.sh and package/release-files.

# mirror_of RELEASE SOURCES...: the first mirror that these apt sources
# name for RELEASE's own packages, in either form: deb822 (a .sources file,
# as Debian 12 and later write it) or one-line (sources.list, as Debian's
# installer writes it). Missing files are passed over.
mirror_of() {
    local release=$1 file mirror
    shift
    for file in "$@"; do
        [ -r "$file" ] || continue
        case $file in
        *.sources)
            mirror=$(awk -v release="$release" '
                function stanza_end() {
                    if (deb && suite && enabled && uri != "" && found == "") found = uri
                    deb = suite = 0; enabled = 1; uri = ""
                }
                BEGIN { enabled = 1 }
                /^[ \t]*$/ { stanza_end(); next }
                /^#/ { next }
                tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
                tolower($1) == "uris:" { uri = $2 }
                tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == release) suite = 1 }
                tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
                END { stanza_end(); print found }' "$file") ;;
        *)
            mirror=$(awk -v release="$release" '
                $1 == "deb" && found == "" {
                    sub(/^[ \t]*deb[ \t]+(\[[^]]*\][ \t]+)?/, "")
                    if ($2 == release) found = $1
                }
                END { print found }' "$file") ;;
        esac
        [ -z "$mirror" ] || { echo "$mirror"; return 0; }
    done
    echo "no mirror for $release in $* (neither a \"URIs:\" of its suite nor a \"deb URI $release\" line)" >&2
    return 1
}
