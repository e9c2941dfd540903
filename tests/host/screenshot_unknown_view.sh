#!/bin/sh
# screenshot_unknown_view.sh PROGRAM
# Asked for a view it does not know, the program says so and ends with status
# 2, each time: it ends within moments of its start, while its font loads may
# still run on workers.
program="$1"
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
status=0
for run in 1 2 3 4 5 6; do
    ORVANE_HOME="$home" "$program" --screenshot no-such-view "$home/shot.png" >/dev/null 2>"$home/err.txt"
    code=$?
    if [ "$code" -ne 2 ] || ! grep -q "unknown view 'no-such-view'" "$home/err.txt"; then
        printf 'run %s: exit %s\n' "$run" "$code"
        grep -v "unknown view" "$home/err.txt" | tail -3
        status=1
    fi
done
exit $status
