#!/bin/sh
# wine.sh start PROGRAM WINE... | stop: the wineserver that the Windows cases
# share. Whatever wine starts in the background writes to a log, not to the
# test's output. PROGRAM is a GoogleTest program of the build, run once to
# list its cases: a 64-bit wine given a 32-bit program (wine32 missing) runs
# nothing, writes nothing and still ends with status 0. WINE... is the
# command that starts wine (setarch -R wine, from windows.cmake).
set -eu
log="$WINEPREFIX.log"
owner="$WINEPREFIX.owner" # the ctest whose end stops the server
case $1 in
start)
    program=$2
    shift 2
    mkdir -p "$WINEPREFIX"
    # A server left running in this prefix (by a run by hand, or by a
    # repeated fixture) serves as well: wineserver says so with status 2.
    status=0
    wineserver -p >"$log" 2>&1 || status=$?
    case $status in
    0) echo "wineserver up, prefix $WINEPREFIX" ;;
    2) echo "wineserver already up, prefix $WINEPREFIX" ;;
    *) echo "wineserver failed with status $status; see $log" && exit 1 ;;
    esac
    # The server persists until the stop fixture, which an interrupted run
    # never reaches: then it goes with the ctest that started it, unless the
    # stop came, or a later run has taken the server over since.
    echo "$PPID" >"$owner"
    # shellcheck disable=SC2016 # expanded by the inner shell
    setsid sh -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
                  [ "$(cat "$2" 2>/dev/null)" = "$1" ] && rm -f "$2" && wineserver -k' \
        watch "$PPID" "$owner" </dev/null >>"$log" 2>&1 &
    # The first start makes the prefix: about 4 s and 700 MB.
    "$@" wineboot --init </dev/null >>"$log" 2>&1
    cases=$("$@" "$program" --gtest_list_tests </dev/null 2>>"$log" | grep -c '^  ' || true)
    if [ "$cases" -eq 0 ]; then
        echo "wine ran $program and it listed no case: this wine cannot run the build's programs"
        echo "(a 32-bit program needs wine32, and so the i386 architecture); see $log"
        exit 1
    fi
    echo "wine runs the build's programs: $cases cases listed"
    ;;
stop)
    rm -f "$owner"
    wineserver -k >>"$log" 2>&1 || true
    echo "wineserver stopped"
    ;;
esac
