#!/usr/bin/env bash
# Times the project's folder walk next to rg --files and find on one generated
# tree (100,000 files in 5,000 folders and a node_modules of 50,000 files),
# with wall time from bash's microsecond clock and peak memory from
# /usr/bin/time, and the cached read of an
# unchanged revision. Every side skips the same folders (the walk's heavy
# generated folders) and prints every path, relative to the tree, one a line;
# the three listings are checked to hold the same paths. Warm: each command
# runs once untimed, then five rounds in which the three take turns (each
# one's median is printed). No system-wide cache is touched.
#   bench/project_walk/run.sh [BENCH_PROGRAM]
# BENCH_PROGRAM defaults to the normal build's build/bench/project_walk/orvane_project_walk_bench.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BENCH="${1:-$ROOT/build/bench/project_walk/orvane_project_walk_bench}"
[ -x "$BENCH" ] || { echo "no bench program at $BENCH" >&2; exit 2; }
BENCH="$(realpath "$BENCH")" # the timings run inside the tree
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package 'time')" >&2; exit 2; }
command -v rg >/dev/null || { echo "needs rg (Debian package 'ripgrep')" >&2; exit 2; }

DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
TREE="$DATA/tree"
mkdir -p "$TREE"
"$BENCH" generate "$TREE"
cd "$TREE"

# The folders the walk leaves out (ProjectDiskWalkHelper's heavy names).
SKIP=(node_modules .dart_tool build .git .orvane .next .turbo .vercel blobs coverage .pub dist out .idea .gradle)
RG_SKIP=()
FIND_SKIP=()
for name in "${SKIP[@]}"; do
  RG_SKIP+=(-g "!$name/")
  [ ${#FIND_SKIP[@]} -gt 0 ] && FIND_SKIP+=(-o)
  FIND_SKIP+=(-name "$name")
done

declare -A SECS
declare -A TIMES
declare -A MEM
one() { # label command...
  local label="$1"; shift
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$DATA/time" "$@" >"$DATA/$label.out" 2>"$DATA/err"
  end=$EPOCHREALTIME
  TIMES[$label]+="$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b - a}') "
  MEM[$label]="$(tail -n 1 "$DATA/time")"
  if [ "$label" = walk ]; then
    TIMES[inproc]+="$(sed -n 's/^in process //p' "$DATA/err" | cut -d' ' -f1) "
    HELD="$(sed -n 's/^listing held //p' "$DATA/err" | cut -d' ' -f1)"
  fi
}

echo "tree: $(find . -type f | wc -l) files; load: $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm: one untimed round, then five timed rounds in which the three take turns.
for round in 0 1 2 3 4 5; do
  one walk "$BENCH" walk "$TREE"
  one rg rg --files "${RG_SKIP[@]}"
  one find find . \( "${FIND_SKIP[@]}" \) -prune -o -type f -printf '%P\n'
  if [ "$round" = 0 ]; then TIMES=(); fi
done
for label in walk rg find; do
  SECS[$label]=$(printf '%s\n' ${TIMES[$label]} | sort -g | sed -n 3p)
  printf "  %-26s median %7.3f s (of %s) %8.1f MB  (%s lines)\n" "$label" "${SECS[$label]}" "${TIMES[$label]% }" \
    "$(awk "BEGIN{print ${MEM[$label]}/1024}")" "$(wc -l <"$DATA/$label.out")"
done
for label in walk rg find; do sort "$DATA/$label.out" >"$DATA/$label.sorted"; done
if cmp -s "$DATA/walk.sorted" "$DATA/rg.sorted" && cmp -s "$DATA/walk.sorted" "$DATA/find.sorted"; then
  echo "  the three listings hold the same paths"
else
  echo "  the listings differ:" >&2
  diff "$DATA/walk.sorted" "$DATA/rg.sorted" | head -5 >&2
  exit 1
fi
SECS[inproc]=$(printf '%s\n' ${TIMES[inproc]} | sort -g | sed -n 3p)
printf "  %-26s median %7.3f s (of %s)\n" "walk without its start-up" "${SECS[inproc]}" "${TIMES[inproc]% }"
awk -v a="${SECS[walk]}" -v b="${SECS[rg]}" -v c="${SECS[find]}" -v d="${SECS[inproc]}" \
  'BEGIN{ if (b > 0) printf "  walk / rg --files ratio: %.2f (whole programs), %.2f (our walk without its start-up)\n", a/b, d/b;
          if (c > 0) printf "  walk / find ratio: %.2f\n", a/c }'
# The program's own start (its libraries, Qt) without a walk: the floor under
# the walk's memory, which rg, a small program, does not carry.
/usr/bin/time -f "%M" -o "$DATA/time" "$BENCH" start "$TREE"
START_MEM="$(tail -n 1 "$DATA/time")"
awk -v s="$START_MEM" -v w="${MEM[walk]}" -v r="${MEM[rg]}" -v h="$HELD" \
  'BEGIN{ printf "  memory: walk %.1f MB, of which the program'"'"'s start %.1f MB and the walk %.1f MB (the listing it keeps %.1f MB); rg --files %.1f MB; walk / rg %.2f (whole programs), %.2f (the walk above its start)\n", w/1024, s/1024, (w-s)/1024, h, r/1024, w/r, (w-s)/r }'
"$BENCH" cached "$TREE"
