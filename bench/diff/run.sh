#!/usr/bin/env bash
# Times the line diff next to git diff --no-index and GNU diff on pairs of
# files: wall time in milliseconds from bash's microsecond clock around each
# run (the same /usr/bin/time wrapper around every side), peak memory from
# /usr/bin/time.
#   bench/diff/run.sh [BENCH_PROGRAM]
# DIFF_PAIRS="few-distinct-2500 ..." times only the named pairs.
# BENCH_PROGRAM defaults to build-release/bench/diff/orvane_diff_bench, built by
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF
#   cmake --build build-release --target orvane_diff_bench
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BENCH="${1:-$ROOT/build-release/bench/diff/orvane_diff_bench}"
[ -x "$BENCH" ] || { echo "no bench program at $BENCH" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package 'time')" >&2; exit 2; }

DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT

measure() { # label command...
  local label="$1"; shift
  local best="" mem="" start end ms
  for _ in 1 2 3 4 5; do
    start=$EPOCHREALTIME
    # diff tools exit with 1 when the files differ.
    /usr/bin/time -f "%M" -o "$DATA/time" "$@" >/dev/null 2>"$DATA/err" || true
    end=$EPOCHREALTIME
    ms=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", (b - a) * 1000}')
    read -r kb < <(tail -n 1 "$DATA/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($ms < $best)}"; then best="$ms"; mem="$kb"; fi
  done
  printf "  %-34s %9.1f ms %8.1f MB" "$label" "$best" "$(awk "BEGIN{print $mem/1024}")"
  # Each peer's line ends with our time over its time.
  if [ -z "${OURS:-}" ]; then OURS="$best"; echo; else awk "BEGIN{printf \"   ours/this %.2f\\n\", $OURS / ($best > 0 ? $best : 0.001)}"; fi
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
PAIRS="${DIFF_PAIRS:-similar unrelated unrelated-large few-distinct-2500 few-distinct-5000 few-distinct-10000 few-distinct-20000 few-distinct-40000}"
for pair in $PAIRS; do
  "$BENCH" generate "$pair" "$DATA/$pair.old" "$DATA/$pair.new"
  echo "$pair: $(wc -l <"$DATA/$pair.old") -> $(wc -l <"$DATA/$pair.new") lines (best of 5)"
  OURS=""
  measure "orvane_diff_bench (3 context)" "$BENCH" run "$DATA/$pair.old" "$DATA/$pair.new"
  "$BENCH" run "$DATA/$pair.old" "$DATA/$pair.new" 2>&1 >/dev/null | sed 's/^/    engine: /'
  "$BENCH" strategies "$DATA/$pair.old" "$DATA/$pair.new" | sed 's/^/    script: /'
  measure "git diff --no-index" git diff --no-index "$DATA/$pair.old" "$DATA/$pair.new"
  measure "git diff --no-index --minimal" git diff --no-index --minimal "$DATA/$pair.old" "$DATA/$pair.new"
  measure "diff -u" diff -u "$DATA/$pair.old" "$DATA/$pair.new"
  measure "diff -u --minimal" diff -u --minimal "$DATA/$pair.old" "$DATA/$pair.new"
done
