#!/bin/sh
# on_demand_libraries_bind.sh PROGRAM... -- LIBRARY...
# Each on-demand library, loaded into each program, finds every symbol it
# needs (in the program's own code or in the libraries it links) and brings no
# copy of libapp with it: the loader binds everything at once and reports what
# it cannot, without running the program.
programs=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    programs="$programs $1"
    shift
done
[ "${1:-}" = "--" ] && shift
[ -n "$programs" ] && [ $# -gt 0 ] || { echo "usage: $0 PROGRAM... -- LIBRARY..." >&2; exit 2; }
status=0
for program in $programs; do
    for library in "$@"; do
        report=$(LD_PRELOAD="$library" LD_BIND_NOW=1 LD_WARN=1 LD_TRACE_LOADED_OBJECTS=1 "$program" 2>&1)
        problems=$(printf '%s\n' "$report" | grep -E 'undefined symbol|libapp\.so|not found')
        if [ -n "$problems" ]; then
            printf '%s with %s:\n%s\n' "$(basename "$program")" "$(basename "$library")" "$problems"
            status=1
        fi
    done
done
exit $status
