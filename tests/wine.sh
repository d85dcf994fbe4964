#!/bin/sh
# wine.sh start|stop: the wineserver that the Windows cases share. Whatever
# wine starts in the background writes to a log, not to the test's output.
set -eu
log="$WINEPREFIX.log"
case $1 in
start)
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
    # never reaches: then it goes with the ctest that started it.
    setsid sh -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; wineserver -k' \
        watch "$PPID" </dev/null >>"$log" 2>&1 &
    # The first start makes the prefix: about 4 s and 700 MB.
    wine wineboot --init </dev/null >>"$log" 2>&1
    ;;
stop)
    wineserver -k >>"$log" 2>&1 || true
    echo "wineserver stopped"
    ;;
esac
