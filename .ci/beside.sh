# .ci/beside.sh, sourced by .ci/run: the fresh roots, run beside the rest,
# each with a log of its own in $scratch, and stopped at any exit. A root
# takes TERM as its end (its namespace killed at once, its folder removed),
# and gets TERM as its parent-death signal too, so that .ci/run killed, even
# with KILL, ends its roots; KILL of the whole group kills each root's
# script and unshare, and so its namespace. Only jobs still running are
# signalled: bash reaps a job as it ends, long before `wait`, and its pid may
# be another's by then.
roots=() titles=() logs=()
beside() { # TITLE COMMAND...: COMMAND in the background, its output in a log
    logs+=("$scratch/root-${#roots[@]}.log")
    titles+=("$1")
    shift
    setpriv --pdeathsig TERM "$@" </dev/null >"${logs[-1]}" 2>&1 &
    roots+=($!)
}
stop_roots() {
    local running
    # Stopping must not be cut short: a cancelled run may be signalled twice.
    trap '' INT TERM HUP
    set +e
    read -ra running <<<"$(jobs -pr | tr '\n' ' ')"
    [ "${#running[@]}" -eq 0 ] || kill -TERM "${running[@]}"
    wait
    rm -rf "$scratch"
}
trap stop_roots EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
