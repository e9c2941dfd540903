#!/usr/bin/env bash
# The editor against a Qt 5 text-editor component on the same files in the
# same run. Installs Debian's KTextEditor (with Qt 5), builds the small peer
# harness of bench/scrivel/peer with its own CMake into build-scrivel-peer/,
# brings bench_scrivel_peer in build/ up to date, and runs it with the harness
# as its peer:
#
#   bench/scrivel/run-peer.sh [bench options]
#
# ORVANE_JOBS (default 4) bounds the build's jobs. `./dev` never runs this.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
JOBS="${ORVANE_JOBS:-4}"
PEER_BUILD="$ROOT/build-scrivel-peer"

packages=(libkf5texteditor-dev qtbase5-dev cmake ninja-build g++)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$ROOT/bench/scrivel/peer" -B "$PEER_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$PEER_BUILD" -j"$JOBS"

[[ -f "$ROOT/build/build.ninja" ]] || ORVANE_JOBS="$JOBS" "$ROOT/dev" build bench_scrivel_peer
cmake --build "$ROOT/build" -j"$JOBS" --target bench_scrivel_peer
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$ROOT/build/bench/scrivel/bench_scrivel_peer" --peer "$PEER_BUILD/scrivel_peer_harness" "$@"
