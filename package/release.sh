# shellcheck shell=bash
# package/release.sh, sourced by the scripts that make, check or rebuild a
# release (package/release-files, package/release-check, .ci/run,
# .ci/same-bytes, .ci/cross-root, .ci/package-contents, .ci/linux-packages):
# the facts they share, each read from the one place it is written.
# release_version: the project's version, from CMakeLists.txt's project().
# release_rpm_licence: the .rpm's License, from CMakeLists.txt.
# release_names, release_presets, release_fields, release_machines,
# release_compilers: package/release.list's columns, one element a file, in
# its order, VERSION replaced.
release_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# release_version_of: the version that the CMakeLists.txt on standard input gives in project().
release_version_of() {
    sed -n 's/^project(menu VERSION \([0-9.]*\).*/\1/p'
}
release_version=$(release_version_of <"$release_source/CMakeLists.txt")
release_rpm_licence=$(sed -n 's/^ *set(CPACK_RPM_PACKAGE_LICENSE "\([^"]*\)")$/\1/p' "$release_source/CMakeLists.txt")
if [ -z "$release_version" ] || [ -z "$release_rpm_licence" ]; then
    echo "package/release.sh: no version or no .rpm licence in CMakeLists.txt" >&2
    exit 1
fi
release_names=() release_presets=() release_fields=() release_machines=() release_compilers=()
while IFS='|' read -r name preset field machine compiler; do
    case $name in '#'* | '') continue ;; esac
    release_names+=("${name//VERSION/$release_version}")
    release_presets+=("$preset")
    release_fields+=("$field")
    release_machines+=("$machine")
    release_compilers+=("$compiler")
done <"$release_source/package/release.list"

# release_files_of PRESET: the names of the files PRESET makes, a line each.
release_files_of() {
    local at
    for at in "${!release_names[@]}"; do
        [ "${release_presets[at]}" != "$1" ] || printf '%s\n' "${release_names[at]}"
    done
}
# release_preset_list: each preset once, in the list's order.
release_preset_list() {
    printf '%s\n' "${release_presets[@]}" | awk '!seen[$0]++'
}
# release_index NAME: the element of NAME in the columns; status 1 if none.
release_index() {
    local at
    for at in "${!release_names[@]}"; do
        [ "${release_names[at]}" != "$1" ] || { echo "$at"; return 0; }
    done
    return 1
}

# release_notice PACKAGE: the text of the package's NOTICE (a zip's
# NOTICE.txt) on standard output; status other than 0 if it has none.
release_notice() {
    case $1 in
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/share/doc/role-menu/NOTICE ;;
    # cpio stops at the archive's trailer: the rest rpm2cpio writes is read,
    # lest it die of SIGPIPE (Debian 13's rpm 4.20: about 1 in 75 times).
    *.rpm) rpm2cpio "$1" | { cpio -i --quiet --to-stdout ./usr/share/doc/role-menu/NOTICE && cat >/dev/null; } ;;
    *.tar.gz) tar -xzOf "$1" --wildcards '*/share/doc/role-menu/NOTICE' ;;
    *.zip) unzip -p "$1" '*/NOTICE.txt' ;;
    *) return 1 ;;
    esac
}
# release_glibc_of NOTICE_TEXT: the version of the C library whose source the
# NOTICE names (glibc_VERSION.dsc), nothing for a NOTICE that names none.
release_glibc_of() {
    grep -o 'glibc_[^ ]*\.dsc' <<<"$1" | head -n 1 | sed 's/^glibc_//; s/\.dsc$//' || true
}
# release_commit_of NOTICE_TEXT: the commit the NOTICE says the package was
# made from ("Commit: " and 40 hex digits), nothing if it says none.
release_commit_of() {
    sed -n 's/^Commit: \([0-9a-f]\{40\}\)\r\{0,1\}$/\1/p' <<<"$1" | head -n 1
}
# release_tar_commit TARBALL: the commit whose git archive the .tar.gz is,
# as git get-tar-commit-id reads it; status 1 if it names none. gzip is
# left out of the status: git stops reading at the header, and gzip dies of
# SIGPIPE.
release_tar_commit() {
    local commit
    commit=$(git get-tar-commit-id < <(gzip -dc "$1" 2>/dev/null)) || return 1
    [[ $commit =~ ^[0-9a-f]{40}$ ]] || return 1
    echo "$commit"
}
# release_clone SOURCE DEST [OPTION...]: git clone of the checkout SOURCE,
# whoever owns it (sudo; a container with it bound in): git clone runs git
# upload-pack on it with the command line's settings cleared, so it is
# trusted in a global configuration of this clone's own, beside DEST.
release_clone() {
    local source=$1 dest=$2 config
    shift 2
    mkdir -p "$(dirname "$dest")"
    config=$(mktemp "$(dirname "$dest")/gitconfig.XXXXXX")
    git config --file "$config" --add safe.directory "$source"
    git config --file "$config" --add safe.directory "$source/.git"
    GIT_CONFIG_GLOBAL=$config git clone -q "$@" "$source" "$dest" || { rm -f "$config"; return 1; }
    rm -f "$config"
}
