#!/bin/sh
# wine.sh start|stop: the wineserver that the Windows cases share. Whatever
# wine starts in the background writes to a log, not to the test's output.
set -eu
log="$WINEPREFIX.log"
case $1 in
start)
    mkdir -p "$WINEPREFIX"
    wineserver -p >"$log" 2>&1
    # The first start makes the prefix: about 4 s and 700 MB.
    wine wineboot --init </dev/null >>"$log" 2>&1
    echo "wineserver up, prefix $WINEPREFIX"
    ;;
stop)
    wineserver -k >>"$log" 2>&1 || true
    echo "wineserver stopped"
    ;;
esac
