# .ci/root.sh, sourced by the scripts that try the project on a fresh
# minimal root of a Debian release made with debootstrap from this machine's
# mirror, with no package lists, as a container image ships. Sets `work`, a
# scratch folder that goes at exit, and `root` in it.
work=$(mktemp -d /tmp/fresh-root.XXXXXX)
root=$work/root
# The menu's 32 bytes: 请选择序号1.用户功能,2管理员功能 in GBK.
menu_hex=c7ebd1a1d4f1d0f2bac5312ed3c3bba7b9a6c4dc2c32b9dcc0edd4b1b9a6c4dc

# Removing the root while the machine's /dev is mounted in it would remove
# the machine's own /dev: unmount, check, and only then remove, on failure too.
# Only once no process of the root is left does it hold none of them.
mounted=()
clean_up() {
    local status=$? at tries link busy
    for ((tries = 0; tries < 100; tries++)); do
        busy=0
        for link in /proc/[0-9]*/root; do
            [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && busy=1 && break
        done
        [ "$busy" -eq 0 ] && break
        sleep 0.1
    done
    for ((at = ${#mounted[@]} - 1; at >= 0; at--)); do
        umount "${mounted[at]}" || umount -l "${mounted[at]}" || true
    done
    if findmnt -rn -o TARGET | grep -q "^$root\(/\|$\)"; then
        echo "still mounted under $root, so it is left in place:" >&2
        findmnt -rn -o TARGET | grep "^$root\(/\|$\)" >&2
        status=1
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT TERM
mount_in() { # ARGS... TARGET
    mount "$@"
    mounted+=("${*: -1}")
}
in_root() { # COMMAND...: as root in the fresh root, in a plain environment
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"
}
logged() { # LOG COMMAND...: runs COMMAND with its output in LOG, shown only on failure
    local log=$work/$1
    shift
    "$@" >"$log" 2>&1 || { tail -n 40 "$log"; exit 1; }
}
# clone_project: the project, cloned into the root at /srv/menu, where
# in_clone runs a shell line and step runs one logged, with its time.
clone_project() {
    git clone -q "$top" "$root/srv/menu"
}
in_clone() { # COMMAND...: as one shell line, in the root, in the project's clone
    in_root /bin/bash -c "cd /srv/menu && $*" </dev/null
}
step() { # TITLE COMMAND...: COMMAND in the clone, logged and timed
    local title=$1 log
    shift
    log=$(printf '%s' "$title" | tr -c 'a-z0-9' -).log
    SECONDS=0
    logged "$log" in_clone "$@"
    echo "   $title: ${SECONDS} s"
}
hex_tail() { # FILE: its last 32 bytes in hex
    tail -c 32 "$1" | od -An -tx1 | tr -d ' \n'
}

# make_root SUITE [ARCHITECTURE...]: the fresh root, of this machine's
# sources for SUITE in place of its own release, with the machine's /proc,
# /dev and /dev/pts mounted in it; foreign architectures are added in the
# root alone, never to the machine, whose own packages that would upgrade.
make_root() {
    local suite=$1 architecture
    shift
    local release sources mirror file
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    sources=(/etc/apt/sources.list /etc/apt/sources.list.d/debian.sources)
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    [ -n "$mirror" ] || mirror=$(sed -n "s/^deb  *\(\[[^]]*\]  *\)\?\([^ ]*\)  *$release .*/\2/p" /etc/apt/sources.list | head -n 1)
    echo "-- debootstrap --variant=minbase $suite, from $mirror"
    SECONDS=0
    logged debootstrap.log debootstrap --variant=minbase "$suite" "$root" "$mirror"
    rm -f "$root/etc/apt/sources.list"
    for file in "${sources[@]}"; do
        [ -f "$file" ] && sed "s/\b$release\b/$suite/g" "$file" >"$root$file"
    done
    # A container image ships no package lists: the quick start must fetch them.
    rm -rf "$root"/var/lib/apt/lists/*
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    mount_in -t proc proc "$root/proc"
    mount_in --bind /dev "$root/dev"
    mount_in --bind /dev/pts "$root/dev/pts"
    for architecture in "$@"; do
        in_root dpkg --add-architecture "$architecture"
    done
    echo "   a root of $(cat "$root/etc/debian_version") in ${SECONDS} s, with no package lists"
}

