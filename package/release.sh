# shellcheck shell=bash
# package/release.sh, sourced by the scripts that make, check or rebuild a
# release (package/release-files, package/release-check, .ci/run,
# package/release-rebuild, .ci/cross-root, .ci/package-tests, .ci/linux-packages):
# the facts they share, each read from the one place it is written.
# release_version: the project's version, from CMakeLists.txt's project().
# release_rpm_licence: the .rpm's License, from CMakeLists.txt.
# release_names, release_presets, release_fields: package/release.list's
# file lines' columns, one element a file, in its order, VERSION replaced;
# release_identities, release_compilers, release_links: the same files'
# processor's, from the cpu line of their preset.
# release_cpus: the presets of the cpu lines, in their order; their fields
# by preset in release_cpu_identity, release_cpu_compiler, release_cpu_link
# (and through release_identity_of, release_compiler_of, release_link_of).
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
release_names=() release_presets=() release_fields=() release_cpus=()
declare -A release_cpu_identity=() release_cpu_compiler=() release_cpu_link=()
# release_list_wrong LINE WHY: package/release.list cannot be read; stops.
release_list_wrong() {
    echo "package/release.list: $2: $1" >&2
    exit 1
}
while IFS= read -r release_line; do
    case $release_line in '#'* | '') continue ;; esac
    IFS='|' read -r -a release_cols <<<"$release_line"
    if [ "${release_cols[0]}" = cpu ]; then
        [ "${#release_cols[@]}" = 5 ] || release_list_wrong "$release_line" "a cpu line is cpu|PRESET|IDENTITY|COMPILER|LINK"
        [ -z "${release_cpu_link[${release_cols[1]}]:-}" ] || release_list_wrong "$release_line" "a second cpu line of ${release_cols[1]}"
        [[ ${release_cols[2]} =~ ^(ELF\ (32|64)\ (LSB|MSB)\ [0-9]+\ 0x[0-9a-f]+/0x[0-9a-f]+|PE\ 0x[0-9a-f]+\ [0-9]+)$ ]] ||
            release_list_wrong "$release_line" "an identity is ELF CLASS DATA MACHINE FLAGS/MASK or PE MACHINE SUBSYSTEM"
        case ${release_cols[4]} in static-pie | static) ;; *) release_list_wrong "$release_line" "a link is static-pie or static" ;; esac
        release_cpus+=("${release_cols[1]}")
        release_cpu_identity[${release_cols[1]}]=${release_cols[2]}
        release_cpu_compiler[${release_cols[1]}]=${release_cols[3]}
        release_cpu_link[${release_cols[1]}]=${release_cols[4]}
    else
        [ "${#release_cols[@]}" = 3 ] || release_list_wrong "$release_line" "a file line is name|preset|arch"
        release_names+=("${release_cols[0]//VERSION/$release_version}")
        release_presets+=("${release_cols[1]}")
        release_fields+=("${release_cols[2]}")
    fi
done <"$release_source/package/release.list"
release_identities=() release_compilers=() release_links=()
for release_at in "${!release_names[@]}"; do
    release_preset=${release_presets[release_at]}
    [ -n "${release_cpu_link[$release_preset]:-}" ] ||
        release_list_wrong "${release_names[release_at]}" "no cpu line of its preset, $release_preset"
    release_identities+=("${release_cpu_identity[$release_preset]}")
    release_compilers+=("${release_cpu_compiler[$release_preset]}")
    release_links+=("${release_cpu_link[$release_preset]}")
done
for release_preset in "${release_cpus[@]}"; do
    printf '%s\n' "${release_presets[@]}" | grep -qxF -- "$release_preset" ||
        release_list_wrong "cpu|$release_preset|..." "a cpu line of a preset that makes no file"
done
unset release_at release_preset release_line release_cols

# release_identity_of, release_compiler_of, release_link_of PRESET: the
# fields of PRESET's cpu line; status 1 if it has none.
release_identity_of() { [ -n "${release_cpu_identity[$1]:-}" ] && echo "${release_cpu_identity[$1]}"; }
release_compiler_of() { [ -n "${release_cpu_compiler[$1]:-}" ] && echo "${release_cpu_compiler[$1]}"; }
release_link_of() { [ -n "${release_cpu_link[$1]:-}" ] && echo "${release_cpu_link[$1]}"; }
# release_arch_of PRESET KIND: what PRESET's first file of KIND (deb, rpm)
# is for, its Architecture or arch; status 1 if it makes none.
release_arch_of() {
    local at
    for at in "${!release_names[@]}"; do
        if [ "${release_presets[at]}" = "$1" ] && [[ ${release_names[at]} == *".$2" ]]; then
            echo "${release_fields[at]}"
            return 0
        fi
    done
    return 1
}
# release_preset_of KIND ARCH: the preset whose file of KIND (deb, rpm) is
# for ARCH, as its Architecture or arch says; status 1 if none.
release_preset_of() {
    local at
    for at in "${!release_names[@]}"; do
        if [[ ${release_names[at]} == *".$1" ]] && [ "${release_fields[at]}" = "$2" ]; then
            echo "${release_presets[at]}"
            return 0
        fi
    done
    return 1
}
# release_processor_of PRESET: the processor of PRESET's compiler, the first
# part of its GNU triplet (mips64el of mips64el-linux-gnuabi64-g++), as
# qemu-user and cmake/linux-gnu.cmake name it; status 1 if it has no cpu line.
release_processor_of() {
    local compiler
    compiler=$(release_compiler_of "$1") || return 1
    echo "${compiler%%-*}"
}
# release_can_make PRESET: whether this machine has the compiler that PRESET's cpu
# line names, and for a Linux program, the start file of the link it gives
# (rcrt1.o for static-pie, which bookworm's RISC-V compiler lacks; crt1.o
# for static); else says what it lacks.
release_can_make() {
    local compiler start link
    compiler=$(release_compiler_of "$1") || { echo "no cpu line of $1 in package/release.list"; return 1; }
    link=$(release_link_of "$1")
    command -v "$compiler" >/dev/null || { echo "no $compiler"; return 1; }
    case $(release_identity_of "$1") in
    ELF\ *)
        start=rcrt1.o
        [ "$link" = static-pie ] || start=crt1.o
        [ -f "$("$compiler" -print-file-name=$start)" ] || { echo "$compiler has no $start, so cannot link $link"; return 1; } ;;
    esac
}

# release_linux_presets: the presets of ELF programs, in the list's order.
release_linux_presets() {
    local preset
    for preset in "${release_cpus[@]}"; do
        [[ ${release_cpu_identity[$preset]} != ELF\ * ]] || echo "$preset"
    done
}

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
