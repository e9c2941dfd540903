#!/bin/sh
# quiet_terminal.sh PROGRAM
# The program's developer output (here Qt's plug-in loader traces, turned on
# by a logging rule) goes to the log file in its data folder, and the
# terminal it was started from stays quiet.
program="$1"
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
QT_LOGGING_RULES="qt.core.plugin.loader.debug=true" ORVANE_HOME="$home" \
    "$program" --screenshot main "$home/shot.png" >"$home/out.txt" 2>"$home/err.txt"
code=$?
status=0
if [ "$code" -ne 0 ]; then
    echo "exit $code"
    status=1
fi
if [ -s "$home/err.txt" ] || [ -s "$home/out.txt" ]; then
    echo "the terminal got:"
    head -5 "$home/err.txt" "$home/out.txt"
    status=1
fi
log="$home/data/logs/orvane.log"
if ! grep -q "qt.core.plugin.loader" "$log" 2>/dev/null; then
    echo "the traces are not in $log"
    status=1
fi
if [ "$(stat -c %a "$log" 2>/dev/null)" != "600" ]; then
    echo "the log file is not the owner's only: $(stat -c %a "$log" 2>/dev/null)"
    status=1
fi
exit $status
