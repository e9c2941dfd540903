#!/bin/sh
# start_loads_no_on_demand_stack.sh PROGRAM... -- LIBRARY...
# What each program loads at its start (the loader's list, the program not
# run) holds none of the on-demand libraries given and none of the stacks they
# keep out of the start: Qt Multimedia and the sound system, the browser
# engine, libarchive.
programs=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    programs="$programs $1"
    shift
done
[ "${1:-}" = "--" ] && shift
[ -n "$programs" ] && [ $# -gt 0 ] || { echo "usage: $0 PROGRAM... -- LIBRARY..." >&2; exit 2; }
status=0
for program in $programs; do
    loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$program" 2>&1) || { printf '%s: the loader could not list it\n%s\n' "$program" "$loaded"; exit 1; }
    for library in "$@"; do
        if printf '%s\n' "$loaded" | grep -q "$(basename "$library")"; then
            printf '%s loads %s at its start\n' "$(basename "$program")" "$(basename "$library")"
            status=1
        fi
    done
    stacks=$(printf '%s\n' "$loaded" | grep -E 'libQt6Multimedia|libpulse|libQt6WebEngine|libarchive\.so')
    if [ -n "$stacks" ]; then
        printf '%s loads at its start:\n%s\n' "$(basename "$program")" "$stacks"
        status=1
    fi
done
exit $status
