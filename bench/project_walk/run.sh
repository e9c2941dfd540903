#!/usr/bin/env bash
# Times the project's folder walk next to rg --files and find on one generated
# tree (100,000 files in 5,000 folders and a node_modules of 50,000 files that
# the walk skips), with wall time and peak memory from /usr/bin/time, and the
# cached read of an unchanged revision.
#   bench/project_walk/run.sh [BENCH_PROGRAM]
# BENCH_PROGRAM defaults to build-release/bench/project_walk/orvane_project_walk_bench.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BENCH="${1:-$ROOT/build-release/bench/project_walk/orvane_project_walk_bench}"
[ -x "$BENCH" ] || { echo "no bench program at $BENCH" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package 'time')" >&2; exit 2; }
command -v rg >/dev/null || { echo "needs rg (Debian package 'ripgrep')" >&2; exit 2; }

DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
TREE="$DATA/tree"
mkdir -p "$TREE"
"$BENCH" generate "$TREE"

declare -A SECS
measure() { # label command...
  local label="$1"; shift
  local best="" mem="" lines=""
  for _ in 1 2 3 4 5; do
    sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
    /usr/bin/time -f "%e %M" -o "$DATA/time" "$@" >"$DATA/out" 2>"$DATA/err"
    read -r secs kb < <(tail -n 1 "$DATA/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best="$secs"; mem="$kb"; fi
  done
  lines=$(wc -l <"$DATA/out")
  SECS[$label]=$best
  printf "  %-26s %7.3f s %8.1f MB  (%s lines)\n" "$label" "$best" "$(awk "BEGIN{print $mem/1024}")" "$lines"
}

echo "tree: $(find "$TREE" -type f | wc -l) files"
measure "project walk" "$BENCH" walk "$TREE"
measure "rg --files" rg --files "$TREE"
measure "find -type f" find "$TREE" -type f
awk -v a="${SECS[project walk]}" -v b="${SECS[rg --files]}" -v c="${SECS[find -type f]}" \
  'BEGIN{ if (b > 0) printf "  walk / rg ratio: %.2f\n", a/b; if (c > 0) printf "  walk / find ratio: %.2f\n", a/c }'
"$BENCH" cached "$TREE"
