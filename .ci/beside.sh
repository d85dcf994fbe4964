# .ci/beside.sh, sourced by .ci/run: the fresh roots, run beside the rest,
# each with a log of its own in $scratch, and stopped whole at any exit.
# Each root is a process group of its own (setsid), so that its step is
# signalled with it: a root script waits for its step before its clean-up
# runs. None is signalled once reaped, when its pid may be another's.
roots=() titles=() logs=()
# How long the roots' clean-ups may take once signalled (they wait up to
# 10 s for the roots' processes), before what is left of them is killed.
stop_seconds=${STOP_ROOTS_SECONDS:-60}
beside() { # TITLE COMMAND...: COMMAND in the background, its output in a log
    logs+=("$scratch/root-${#roots[@]}.log")
    titles+=("$1")
    shift
    # The shell's child is no group leader, so setsid makes it one in place:
    # the group's id is $!.
    setsid "$@" </dev/null >"${logs[-1]}" 2>&1 &
    roots+=($!)
}
group_running() { # GROUP: whether a process of the group is there, not yet a zombie
    local stat line fields
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        # After the command's name, which may hold spaces: state, parent, group.
        read -ra fields <<<"${line##*) }"
        [ "${fields[0]}" != Z ] && [ "${fields[2]}" = "$1" ] && return 0
    done
    return 1
}
stop_roots() {
    local pid tries left=()
    # Stopping must not be cut short: a cancelled run may be signalled twice.
    trap '' INT TERM HUP
    set +e
    for pid in "${roots[@]}"; do
        [ "$pid" = reaped ] && continue
        kill -TERM -- "-$pid" 2>/dev/null
        left+=("$pid")
    done
    for ((tries = 0; tries < stop_seconds * 10 && ${#left[@]} > 0; tries++)); do
        sleep 0.1
        for pid in "${!left[@]}"; do
            group_running "${left[pid]}" || unset 'left[pid]'
        done
    done
    for pid in "${left[@]}"; do
        echo "a root still running ${stop_seconds} s after TERM is killed: group $pid" >&2
        kill -KILL -- "-$pid" 2>/dev/null
    done
    wait
    rm -rf "$scratch"
}
trap stop_roots EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
