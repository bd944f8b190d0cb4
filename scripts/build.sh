#!/usr/bin/env bash
# Configures (once) and builds the project with Ninja: as many jobs as
# CORVALINTH_JOBS says, else CMAKE_BUILD_PARALLEL_LEVEL, else one per core.
# Usage: scripts/build.sh [preset [target ...]]   (default: "dev", every
# target; see CMakePresets.json). With targets, only those and what they need
# are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
shift || true
cd "$root"
dir=build
[ "$preset" = dev ] || dir="build-$preset"
[ -f "$dir/build.ninja" ] || cmake --preset "$preset"
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$dir" -j"${CORVALINTH_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" "${targets[@]}"
