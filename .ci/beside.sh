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
# The run's steps, at once where they can be: `job` and `root` list them
# (a step after the steps whose names it gives, a root from the start), and
# `run_jobs` starts each as soon as the steps it comes after have passed
# (one after a step that failed or did not run does not run, and fails the
# run), each in the background with its output in a log of its own, shown
# whole as it ends. At most $job_slots steps run at once (JOB_SLOTS, by
# default twice the processors and two: a step spends much of its time
# waiting on a test's input, qemu, wine or the mirror); roots are not
# counted. A step or root still running after $job_timeout s (JOB_TIMEOUT,
# by default 30 minutes, three times the longest on 2 processors) is
# hung: TERM goes to it and every process under it (a root's script ends
# its namespace on TERM), KILL to what is left 30 s later, and it fails,
# saying so; a watchdog beside each sees to it. At the end, a table of
# each one's seconds, a figure to read.
job_names=() job_after=() job_commands=() job_roots=()
job_slots=${JOB_SLOTS:-$((2 * $(nproc) + 2))}
job_timeout=${JOB_TIMEOUT:-1800}
job() { # NAME AFTER FUNCTION [ARGUMENT...]: a step, after the steps AFTER names (a,b,c; - for none)
    job_names+=("$1")
    job_after+=("$2")
    shift 2
    job_commands+=("$(printf '%q ' "$@")")
    job_roots+=(0)
}
root() { # NAME COMMAND...: a root, started at the start, with TERM as its parent-death signal
    job_names+=("$1")
    job_after+=(-)
    shift
    job_commands+=("$(printf '%q ' "$@")")
    job_roots+=(1)
}
# run_jobs sets jobs_failed to 1 if a step or root failed or did not run, else
# 0. It is not called as a condition (`run_jobs || ...`), where bash would
# ignore set -e in every step, whatever they set.
run_jobs() {
    local at name ended status ready watched busy=0 started=$SECONDS
    local -A state=() pid_at=() log_of=() begun=() took=() watchdog_of=()
    jobs_failed=0
    for at in "${!job_names[@]}"; do state[$at]=waiting; done
    while :; do
        # Start each that can start, in the order they were listed.
        for at in "${!job_names[@]}"; do
            [ "${state[$at]}" = waiting ] || continue
            ready=yes
            for name in ${job_after[at]//,/ }; do
                [ "$name" != - ] || continue
                case ${state[$(job_index "$name")]} in
                passed) ;;
                failed | skipped) ready=never ;;
                *) [ "$ready" = never ] || ready=later ;;
                esac
            done
            if [ "$ready" = never ]; then
                state[$at]=skipped
                jobs_failed=1
                echo "== ${job_names[at]}: not run, as a step before it (${job_after[at]}) did not pass"
                continue
            fi
            [ "$ready" = yes ] || continue
            [ "${job_roots[at]}" = 1 ] || [ "$busy" -lt "$job_slots" ] || continue
            begun[$at]=$((SECONDS - started))
            if [ "${job_roots[at]}" = 1 ]; then
                eval "beside $(printf %q "${job_names[at]}") ${job_commands[at]}"
                log_of[$at]=${logs[-1]}
            else
                log_of[$at]=$scratch/step-$at.log
                # Its processor time, as bash's times gives its children's.
                eval "( cpu_log=$(printf %q "$scratch/step-$at.cpu"); trap 'times >\"\$cpu_log\"' EXIT
                        set -e; ${job_commands[at]} ) </dev/null >$(printf %q "${log_of[$at]}") 2>&1 &"
                busy=$((busy + 1))
            fi
            pid_at[$!]=$at
            state[$at]=running
            # Its watchdog, not waited for as a step: ended with the step.
            watched=$!
            (
                sleeper=
                trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
                sleep "$job_timeout" &
                sleeper=$!
                wait "$sleeper"
                echo "$job_timeout" >"$scratch/timed-out-$at"
                # shellcheck disable=SC2046 # a list of process ids
                kill -TERM $(tree_of "$watched") 2>/dev/null
                sleep 30 &
                sleeper=$!
                wait "$sleeper"
                # shellcheck disable=SC2046 # a list of process ids
                kill -KILL $(tree_of "$watched") 2>/dev/null
            ) </dev/null >/dev/null 2>&1 &
            watchdog_of[$at]=$!
        done
        # What a signal names as the step the run was in.
        for at in "${!job_names[@]}"; do
            [ "${state[$at]}" != running ] || printf '%s\n' "${job_names[at]}"
        done | paste -sd ' ' >"$scratch/step"
        [ "${#pid_at[@]}" -gt 0 ] || break
        status=0
        wait -n -p ended "${!pid_at[@]}" || status=$?
        at=${pid_at[$ended]}
        unset "pid_at[$ended]"
        kill -TERM "${watchdog_of[$at]}" 2>/dev/null || true
        [ "${job_roots[at]}" = 1 ] || busy=$((busy - 1))
        took[$at]=$((SECONDS - started - begun[$at]))
        # shellcheck disable=SC2034 # jobs_failed: read by .ci/run
        if [ "$status" -eq 0 ]; then state[$at]=passed; else state[$at]=failed jobs_failed=1; fi
        echo "== ${job_names[at]}: ${state[$at]} in ${took[$at]} s"
        cat "${log_of[$at]}"
        [ "$status" -eq 0 ] || echo "-- ${job_names[at]} failed with status $status"
        [ ! -e "$scratch/timed-out-$at" ] ||
            echo "-- ${job_names[at]} was still running after $(cat "$scratch/timed-out-$at") s, and was ended: hung"
        ! declare -F "ended_${job_names[at]}" >/dev/null || "ended_${job_names[at]}" "$status"
    done
    echo "== the seconds of each step and root from the start of the run, and the processor's (a figure to read, not a check)"
    printf '   %-28s %6s %8s %10s  %s\n' "" start seconds processor result
    for at in "${!job_names[@]}"; do
        printf '   %-28s %6s %8s %10s  %s\n' "${job_names[at]}" "${begun[$at]:--}" "${took[$at]:--}" \
            "$(cpu_seconds 2>/dev/null <"$scratch/step-$at.cpu" || echo -)" "${state[$at]}"
    done
    times >"$scratch/run.cpu" # this shell's, and so every step's and root's, each reaped
    printf '   %-28s %6s %8s %10s\n' "the whole run" 0 "$((SECONDS - started))" "$(cpu_seconds <"$scratch/run.cpu")"
}
tree_of() { # PID: PID and every process under it, a line each
    local tree=("$1") at=0 child
    while [ "$at" -lt "${#tree[@]}" ]; do
        for child in $(pgrep -P "${tree[at]}"); do tree+=("$child"); done
        at=$((at + 1))
    done
    printf '%s\n' "${tree[@]}"
}
cpu_seconds() { # the children's user and system time of bash's times on standard input, in seconds
    awk 'NR == 2 { split($1 " " $2, t, /[ ms]+/); printf "%.0f", t[1] * 60 + t[2] + t[3] * 60 + t[4]; ok = 1 }
         END { exit !ok }'
}
job_index() { # NAME: the element of the step named NAME
    local at
    for at in "${!job_names[@]}"; do
        [ "${job_names[at]}" != "$1" ] || { echo "$at"; return 0; }
    done
    echo "no step named $1" >&2
    return 1
}
trap 'stop_roots $?' EXIT
trap 'stop_roots 129' HUP
trap 'stop_roots 130' INT
trap 'stop_roots 143' TERM
