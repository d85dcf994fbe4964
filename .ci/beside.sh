# shellcheck shell=bash
# .ci/beside.sh, sourced by .ci/run first thing: its steps, run in a process
# group of their own, and the fresh roots, run beside them.
#
# bash holds a trap back while a command runs in the foreground: a signal
# would wait for the step, minutes of a workflow, while the roots run on.
# So the script runs again, with its arguments, in a process group of its
# own, and here it only waits, with `wait`, which a signal interrupts. On
# INT, TERM or HUP it says which step the run was in (the last that `step`
# named), sends TERM to that whole group, the step's commands and the roots
# among them, waits for it to end, and ends with 128 and the signal's number.
# Killed with KILL, it takes the run with it by the parent-death signal.
if [ "${BESIDE_SH_STEPS:-}" != here ]; then
    scratch=$(mktemp -d)
    # shellcheck disable=SC2317 # reached by the traps below
    ended() { # SIGNAL STATUS
        local steps
        trap '' INT TERM HUP
        echo "-- $1 during the step: $(cat "$scratch/step" 2>/dev/null || echo "(none yet)"); ending it and the roots"
        # The group, read off the job, not off $!: a signal may come before
        # $! is kept.
        steps=$(jobs -pr)
        [ -z "$steps" ] || kill -TERM -- "-$steps" 2>/dev/null || true
        wait || true
        rm -rf "$scratch"
        exit "$2"
    }
    trap 'ended HUP 129' HUP
    trap 'ended INT 130' INT
    trap 'ended TERM 143' TERM
    set -m # a process group of its own, from its first command on
    BESIDE_SH_STEPS=here BESIDE_SH_SCRATCH=$scratch setpriv --pdeathsig KILL bash "$0" "$@" </dev/null &
    steps=$!
    set +m
    status=0
    wait "$steps" || status=$?
    rm -rf "$scratch"
    exit "$status"
fi
scratch=$BESIDE_SH_SCRATCH
unset BESIDE_SH_STEPS BESIDE_SH_SCRATCH

step() { # TITLE: the step the run is in, from here on, shown as a heading
    echo "== $1"
    printf '%s\n' "$1" >"$scratch/step"
}

# The fresh roots, run beside the steps, each with a log of its own in
# $scratch, and stopped at any exit. A root takes TERM as its end (its
# namespace killed at once, its folder removed), and gets TERM as its
# parent-death signal too, so that the run killed, even with KILL, ends its
# roots; KILL of the whole group kills each root's script and unshare, and
# so its namespace. Only jobs still running are signalled: bash reaps a job
# as it ends, long before `wait`, and its pid may be another's by then.
roots=() titles=() logs=()
beside() { # TITLE COMMAND...: COMMAND in the background, its output in a log
    logs+=("$scratch/root-${#roots[@]}.log")
    titles+=("$1")
    shift
    setpriv --pdeathsig TERM "$@" </dev/null >"${logs[-1]}" 2>&1 &
    roots+=($!)
}
stop_roots() { # STATUS
    local running
    # Stopping must not be cut short: a cancelled run may be signalled
    # twice, and a signal that comes before the line below runs its trap
    # there and then. So every trap is this whole stop, which the one that
    # comes second does all of, and the first never resumes; were it a bare
    # exit, the run would end before its roots had removed their folders.
    trap '' INT TERM HUP
    trap - EXIT
    set +e
    read -ra running <<<"$(jobs -pr | tr '\n' ' ')"
    [ "${#running[@]}" -eq 0 ] || kill -TERM "${running[@]}" 2>/dev/null # one may have ended since
    wait
    rm -rf "$scratch"
    exit "$1"
}
trap 'stop_roots $?' EXIT
trap 'stop_roots 129' HUP
trap 'stop_roots 130' INT
trap 'stop_roots 143' TERM
