#!/usr/bin/env bash
# Submits the signed programs of a release installer to Apple's notary
# service and waits for its verdict.
#   notarize_mac_dmg.sh INSTALLER
# The installer is the release's gzip tarball: the notary takes a zip archive,
# so its tree is unpacked and zipped for the submission. The App Store
# Connect API key comes from ORVANE_APPLE_API_KEY_ID, ORVANE_APPLE_API_ISSUER_ID
# and ORVANE_APPLE_API_KEY_PATH (the .p8 file, which stays on disk).
set -euo pipefail
installer="${1:?usage: notarize_mac_dmg.sh INSTALLER}"
: "${ORVANE_APPLE_API_KEY_ID:?}" "${ORVANE_APPLE_API_ISSUER_ID:?}" "${ORVANE_APPLE_API_KEY_PATH:?}"
[ "$(uname -s)" = Darwin ] || { echo "notarize_mac_dmg.sh notarises on macOS only" >&2; exit 1; }
[ -f "$installer" ] || { echo "no installer at $installer" >&2; exit 1; }
work="$(mktemp -d -t orvane-notary)"
trap 'rm -rf "$work"' EXIT
tar -xzf "$installer" -C "$work"
ditto -c -k --keepParent "$work" "$work.zip"
trap 'rm -rf "$work" "$work.zip"' EXIT
xcrun notarytool submit "$work.zip" --key "$ORVANE_APPLE_API_KEY_PATH" --key-id "$ORVANE_APPLE_API_KEY_ID" \
  --issuer "$ORVANE_APPLE_API_ISSUER_ID" --wait
echo "notarized $installer"
