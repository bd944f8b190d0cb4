#!/usr/bin/env bash
# Configures (once) and builds the project with Ninja on all cores.
# Usage: scripts/build.sh [preset]   (default: "dev"; see CMakePresets.json)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
cd "$root"
dir=build
[ "$preset" = dev ] || dir="build-$preset"
[ -f "$dir/build.ninja" ] || cmake --preset "$preset"
cmake --build "$dir" -j"${CORVALINTH_JOBS:-$(nproc)}"
