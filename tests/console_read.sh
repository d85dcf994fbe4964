#!/bin/sh
# console_read.sh PROGRAM WINE...: the largest read that the Windows program
# asks of a console, of a console with output to a file, and of a pipe, from
# wine's trace of its calls. WINE... is the command that starts wine
# (setarch -R wine, from windows.cmake), words without blanks. Windows 7 and earlier refuse a console read of
# 64 KiB, so a console must be asked for 8 KiB at most, wherever the output
# goes; a pipe keeps the larger buffer, which pays there.
set -eu
program=$1
shift
wine=$*
name=$(basename "$program")
trace=$(mktemp -d)
trap 'rm -rf "$trace"' EXIT
trap 'exit 130' INT TERM HUP # dash runs the EXIT trap on exit, not on a signal
export WINEDEBUG=-all,+loaddll,+relay

# The trace holds every process that wine starts; the program's are the
# calls of the thread that loaded it.
reads() { # TRACE: the sizes the program asked for, in bytes, smallest first
    thread=$(LC_ALL=C grep -F "\\\\$name\" at " "$1" | LC_ALL=C sed -n 's/^\([0-9a-f]*\):trace:loaddll:.*/\1/p' | head -n 1)
    [ -n "$thread" ] || return 0
    LC_ALL=C sed -n "s/^$thread:Call KERNEL32\.Read\(File\|ConsoleA\|ConsoleW\)([0-9a-f]*,[0-9a-f]*,\([0-9a-f]*\),.*/\2/p" "$1" |
        while read -r hex; do echo $((0x$hex)); done | sort -n
}
largest() { # TRACE WHAT
    sizes=$(reads "$1")
    if [ -z "$sizes" ]; then
        echo "$2: no read by $name in the trace" >&2
        exit 1
    fi
    echo "$sizes" | tail -n 1
}

# A console: wine makes one on a pseudo-terminal. The key is typed once the
# program waits in its read, which the trace shows as the call begins. With
# OUT, standard output is that file, as in `menu > out.txt`: the input is a
# console still, and must be read as one.
on_console() { # TRACE [OUT]
    # shellcheck disable=SC2016 # the shell that script starts expands them, from the environment
    (
        tries=0
        until [ -n "$(reads "$1" 2>/dev/null)" ]; do
            tries=$((tries + 1))
            [ "$tries" -le 600 ] || exit 0
            sleep 0.1
        done
        # Typed again each second, up to ten times: wine sets the terminal
        # up for the console as the first read begins, and can drop a key
        # typed that moment (seen with the output to a file). Keys typed
        # after the program has ended go nowhere.
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            printf '1\r'
            sleep 1
        done
    ) | # $MENU_WINE unquoted below: the words of the command that starts wine
        MENU_WINE=$wine MENU_PROGRAM=$program MENU_TRACE=$1 MENU_OUT=${2-} timeout 120 script -qec \
        'test -z "$MENU_OUT" || exec >"$MENU_OUT"; exec $MENU_WINE "$MENU_PROGRAM" 2>"$MENU_TRACE"' \
        /dev/null >/dev/null
}
on_console "$trace/console"
console=$(largest "$trace/console" console)
echo "console: largest read $console bytes"
on_console "$trace/to_file" "$trace/out.txt"
to_file=$(largest "$trace/to_file" "console, output to a file")
echo "console, output to a file: largest read $to_file bytes"

echo 1 | "$@" "$program" 2>"$trace/pipe" >/dev/null
pipe=$(largest "$trace/pipe" pipe)
echo "pipe: largest read $pipe bytes"

[ "$console" -le 8192 ] && [ "$to_file" -le 8192 ] && [ "$pipe" -eq 65536 ]
