#!/usr/bin/env bash
# Times the line diff next to git diff --no-index and GNU diff on pairs of
# files. Each round runs every side once, one after the other, so that the
# sides share the machine's load; each side's figure is the median of the
# rounds: wall time in milliseconds from bash's microsecond clock around each
# run (the same /usr/bin/time wrapper around every side), peak memory from
# /usr/bin/time. Each pair prints ours against each peer first, then the
# figures, then the floor: a run that only reads both files into strings and
# holds as many display lines as ours shows.
#   bench/diff/run.sh [BENCH_PROGRAM]
# DIFF_PAIRS="few-distinct-2500 ..." times only the named pairs; DIFF_ROUNDS
# sets the rounds (5); DIFF_PEERS="diff -u --minimal|git diff --no-index" picks
# the peers (every peer when unset); DIFF_STRATEGIES=0 leaves out the timing of
# each strategy alone (the exact walks alone take minutes on the largest pairs).
# The figures at scale: DIFF_PAIRS="similar-20000 similar-200000 similar-2000000
# few-distinct-1000-5000 few-distinct-10000-50000 few-distinct-100000-500000
# few-distinct-400000-2000000" DIFF_PEERS="git diff --no-index" DIFF_STRATEGIES=0.
# BENCH_PROGRAM defaults to the normal build's build/bench/diff/orvane_diff_bench.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BENCH="${1:-$ROOT/build/bench/diff/orvane_diff_bench}"
[ -x "$BENCH" ] || { echo "no bench program at $BENCH" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package 'time')" >&2; exit 2; }
ROUNDS="${DIFF_ROUNDS:-5}"

DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT

# One timed run: prints "MS KB".
timed() {
  local start end
  start=$EPOCHREALTIME
  # diff tools exit with 1 when the files differ.
  /usr/bin/time -f "%M" -o "$DATA/time" "$@" >/dev/null 2>"$DATA/err" || true
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v kb="$(tail -n 1 "$DATA/time")" 'BEGIN{printf "%.3f %s\n", (b - a) * 1000, kb}'
}

median() { sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

PEERS=()
if [ -n "${DIFF_PEERS:-}" ]; then
  IFS='|' read -r -a PEERS <<<"$DIFF_PEERS"
else
  PEERS=("git diff --no-index" "git diff --no-index --minimal" "diff -u" "diff -u --minimal")
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
PAIRS="${DIFF_PAIRS:-similar unrelated unrelated-large few-distinct-2500 few-distinct-5000 few-distinct-10000 few-distinct-20000 few-distinct-40000}"
for pair in $PAIRS; do
  old="$DATA/$pair.old" new="$DATA/$pair.new"
  "$BENCH" generate "$pair" "$old" "$new"
  echo "$pair: $(wc -l <"$old") -> $(wc -l <"$new") lines (median of $ROUNDS alternating rounds)"
  engine=$("$BENCH" run "$old" "$new" 2>&1 >/dev/null)
  shown=$(sed -n 's/.* \([0-9]*\) display lines.*/\1/p' <<<"$engine")
  rm -f "$DATA"/side.*
  # The floor takes its turn in every round too: what any run must hold (both
  # texts as strings, the display lines) and the time it takes to read them.
  for _ in $(seq "$ROUNDS"); do
    timed "$BENCH" run "$old" "$new" >>"$DATA/side.0"
    for i in "${!PEERS[@]}"; do
      read -r -a command <<<"${PEERS[$i]}"
      timed "${command[@]}" "$old" "$new" >>"$DATA/side.$((i + 1))"
    done
    timed "$BENCH" floor "$old" "$new" "$shown" >>"$DATA/side.floor"
  done
  ours=$(cut -d' ' -f1 "$DATA/side.0" | median)
  oursKb=$(cut -d' ' -f2 "$DATA/side.0" | median)
  # Like for like first: ours beside each peer, time and peak memory.
  for i in "${!PEERS[@]}"; do
    ms=$(cut -d' ' -f1 "$DATA/side.$((i + 1))" | median)
    kb=$(cut -d' ' -f2 "$DATA/side.$((i + 1))" | median)
    printf "  ours / %-27s time %.2f  memory %.2f\n" "${PEERS[$i]}" \
      "$(awk -v a="$ours" -v b="$ms" 'BEGIN{print a / (b > 0 ? b : 0.001)}')" \
      "$(awk -v a="$oursKb" -v b="$kb" 'BEGIN{print a / (b > 0 ? b : 1)}')"
  done
  printf "  %-34s %9.1f ms %8.1f MB\n" "orvane_diff_bench (3 context)" "$ours" "$(awk -v kb="$oursKb" 'BEGIN{print kb/1024}')"
  for i in "${!PEERS[@]}"; do
    printf "  %-34s %9.1f ms %8.1f MB\n" "${PEERS[$i]}" "$(cut -d' ' -f1 "$DATA/side.$((i + 1))" | median)" \
      "$(cut -d' ' -f2 "$DATA/side.$((i + 1))" | median | awk '{print $1/1024}')"
  done
  printf "  %-34s %9.1f ms %8.1f MB\n" "floor (read both, hold $shown lines)" \
    "$(cut -d' ' -f1 "$DATA/side.floor" | median)" "$(cut -d' ' -f2 "$DATA/side.floor" | median | awk '{print $1/1024}')"
  sed 's/^/    engine: /' <<<"$engine"
  if [ "${DIFF_STRATEGIES:-1}" != 0 ]; then
    "$BENCH" strategies "$old" "$new" | sed 's/^/    script: /'
  fi
done
