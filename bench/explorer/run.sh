#!/usr/bin/env bash
# Builds the disk-walk benchmark's tree (100,000 files in 5,000 folders and a
# node_modules the explorer skips) and times the explorer's tree beside a
# QStandardItemModel in a QTreeView on the same listed paths.
#   bench/explorer/run.sh [BUILD_DIR]   (default: the normal build, build)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
WALK="$BUILD/bench/project_walk/orvane_project_walk_bench"
BENCH="$BUILD/bench/explorer/orvane_explorer_bench"
for program in "$WALK" "$BENCH"; do
  [ -x "$program" ] || { echo "no bench program at $program" >&2; exit 2; }
done
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
"$WALK" generate "$DATA/tree"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BENCH" "$DATA/tree"
