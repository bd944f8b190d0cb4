#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: CTest inside a private
# D-Bus session (with an unlocked keyring for the keychain tests) under Xvfb.
# Usage: scripts/test.sh [preset] [extra ctest arguments]
# The default preset is "ci": "dev" with line tables only and no compiler cache,
# the quickest cold build (a fresh machine, and CI); "dev" builds in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-ci}
shift || true
"$root/scripts/install-deps.sh"
"$root/scripts/format.sh" --check
"$root/scripts/build.sh" "$preset"
"$root/scripts/asan-start.sh"
dir="$root/build"
[ "$preset" = dev ] || dir="$root/build-$preset"
"$root/tests/oauth/mockserver/install.sh" "$dir"
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- "$root/scripts/test-session.sh" "$dir" "$@"
