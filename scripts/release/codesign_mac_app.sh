#!/usr/bin/env bash
# Signs the programs and libraries of a macOS install tree in place, with the
# hardened runtime and a secure timestamp, as notarisation requires.
#   codesign_mac_app.sh INSTALL_TREE
# ORVANE_CODESIGN_IDENTITY names the signing identity ("Developer ID
# Application: ..."), which must be in the keychain.
set -euo pipefail
tree="${1:?usage: codesign_mac_app.sh INSTALL_TREE}"
identity="${ORVANE_CODESIGN_IDENTITY:?set ORVANE_CODESIGN_IDENTITY to the Developer ID signing identity}"
[ "$(uname -s)" = Darwin ] || { echo "codesign_mac_app.sh signs on macOS only" >&2; exit 1; }
[ -d "$tree" ] || { echo "no install tree at $tree" >&2; exit 1; }
# Libraries first: a program's signature covers the libraries it was signed with.
find "$tree/lib" -type f \( -name '*.dylib' -o -name '*.so' \) -print0 2>/dev/null |
  xargs -0 -r -n 1 codesign --force --timestamp --options runtime --sign "$identity"
find "$tree/bin" -type f -perm -u+x -print0 |
  xargs -0 -r -n 1 codesign --force --timestamp --options runtime --sign "$identity"
find "$tree/bin" -type f -perm -u+x -print0 | xargs -0 -r -n 1 codesign --verify --strict
echo "signed $tree"
