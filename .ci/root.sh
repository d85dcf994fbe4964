# shellcheck shell=bash
# .ci/root.sh, sourced by the scripts that try the project on a fresh
# minimal root of a Debian release made with debootstrap from this machine's
# mirror, with no package lists, as a container image ships. Sets `work`, a
# scratch folder, and `root` in it.
#
# The script runs again in mount and pid namespaces of its own, as their
# first process (pid 1), so that nothing of a root can outlive it: its
# mounts are never in the machine's table, and when it ends, the kernel
# kills every other process there and drops every mount. On the machine the
# script only waits, with `wait`, which a signal interrupts where a command
# in the foreground would hold the trap back; however it ends (exit, INT,
# TERM, HUP), it kills the namespace whole, a step that ignores TERM with
# it, and removes the folder, from the machine's side an empty mount point.
# Killed with KILL, it takes the namespace with it by the parent-death
# signal. unshare ignores INT and TERM while its child runs (util-linux
# 2.38): signals are this script's to act on.
if [ "$$" -ne 1 ] || [ -z "${ROOT_SH_WORK:-}" ]; then
    work=
    # shellcheck disable=SC2317 # reached through the traps below
    end_namespace() { # STATUS
        local status=$1 running
        # Signals come in twos (a cancelled run sends the harness's signal,
        # then the one .ci/run sends its roots; .ci/run's TERM to its group,
        # then in-turn's), and one that comes before the line below runs its
        # trap there and then. Were that trap a bare exit, run inside this
        # one, the folder would be left: every trap is this whole end, so
        # the one that comes second does it all and the first never resumes.
        trap '' INT TERM HUP
        trap - EXIT
        # Nor may a command that fails, as the sourcing script's set -e
        # would have it: jobs, run in a subshell, lists the unshare as it
        # was when the subshell began, and bash may have reaped it since,
        # when kill finds no such process.
        set +e
        running=$(jobs -pr)
        [ -z "$running" ] || kill -KILL "$running" 2>/dev/null
        wait
        # Never into another file system: a mount that reached the machine's
        # side, as shared propagation would bring it, stays whole.
        [ -z "$work" ] || rm -rf --one-file-system "$work" || status=1
        exit "$status"
    }
    trap 'end_namespace $?' EXIT
    trap 'end_namespace 130' INT TERM HUP
    # The traps are set before the folder is made, so that none misses it:
    # mktemp ignores the signals (in the group .ci/run signals, it gets them
    # too) and so always names the folder it made, and bash runs a trap that
    # comes meanwhile only once the assignment is done.
    work=$(trap '' INT TERM HUP && mktemp -d -t fresh-root.XXXXXX)
    ROOT_SH_WORK=$work setpriv --pdeathsig KILL \
        unshare --mount --propagation private --pid --fork --kill-child --mount-proc bash "$0" "$@" &
    wait "$!"
    exit
fi
work=$ROOT_SH_WORK
unset ROOT_SH_WORK
# The folder is a file system of the namespace's own, whatever the machine's
# /tmp is mounted with: debootstrap refuses a nodev target and sudo fails on
# nosuid, as Debian 13's /tmp is mounted. What is in it goes with the
# namespace, on every end. It is memory: a root script sets root_size, the
# most its root may hold (tmpfs' size=), before sourcing this; the default
# is for an empty root with little in it.
mount -t tmpfs -o "mode=0755,size=${root_size:-512M}" fresh-root "$work"
root=$work/root
# The menu's 32 bytes: 请选择序号1.用户功能,2管理员功能 in GBK.
# shellcheck disable=SC2034 # read by the root scripts that source this
menu_hex=c7ebd1a1d4f1d0f2bac5312ed3c3bba7b9a6c4dc2c32b9dcc0edd4b1b9a6c4dc
# Every apt-get waits for the dpkg lock rather than failing at once.
# shellcheck disable=SC2034 # read by the root scripts that source this
apt_get=(apt-get -o DPkg::Lock::Timeout=600)
# FRESH_ROOT_DEV names a folder to bind in the machine's /dev's place: for
# the tests of the roots alone.
dev=${FRESH_ROOT_DEV:-/dev}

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
    # shellcheck disable=SC2154 # top: the checkout of the script that sources this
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
# made_by READY WHAT: waits for the line that says WHAT is made, read from
# the FIFO READY (.ci/run writes one for each root as its release step
# ends): "ready", or anything else when it will not be, which ends the
# root's script; nothing is waited for without READY.
made_by() {
    local made=
    [ -n "$1" ] || return 0
    echo "-- waiting for $2 to be made"
    SECONDS=0
    read -r made <"$1" || true
    [ "$made" = ready ] || { echo "$2 was not made ('$made' came): nothing of it is tried"; exit 1; }
    echo "   made, after ${SECONDS} s more"
}
hex_tail() { # FILE: its last 32 bytes in hex
    tail -c 32 "$1" | od -An -tx1 | tr -d ' \n'
}

# shellcheck source=.ci/mirror.sh
. "${BASH_SOURCE[0]%/*}/mirror.sh" # mirror_of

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
    mirror=$(mirror_of "$release" /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list)
    echo "-- debootstrap --variant=minbase $suite, from $mirror"
    SECONDS=0
    logged debootstrap.log debootstrap --variant=minbase "$suite" "$root" "$mirror"
    rm -f "$root/etc/apt/sources.list"
    for file in "${sources[@]}"; do
        [ -f "$file" ] && sed "s/\b$release\b/$suite/g" "$file" >"$root$file"
    done
    # A container image ships no package lists: the quick start must fetch them.
    # Nor does it keep what apt downloads or the caches apt makes of the lists
    # (Debian's image has docker-clean for that): in memory, they would take
    # as much again as what they install.
    rm -rf "$root"/var/lib/apt/lists/*
    printf '%s\n' 'APT::Keep-Downloaded-Packages "false";' 'Dir::Cache::pkgcache "";' 'Dir::Cache::srcpkgcache "";' \
        >"$root/etc/apt/apt.conf.d/docker-clean"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # Bound onto itself, the root is a mount point, as / is on a machine: a
    # script in it that makes namespaces of its own can then make its
    # mounts private.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --bind "$dev" "$root/dev"
    mount --bind "$dev/pts" "$root/dev/pts"
    for architecture in "$@"; do
        in_root dpkg --add-architecture "$architecture"
    done
    echo "   a root of $(cat "$root/etc/debian_version") in ${SECONDS} s, with no package lists"
}

