#!/usr/bin/env bash
# Runs the GIF decoder fuzzer for a while (seconds, default 300).
# Crashing inputs land in build-fuzz/artifacts/; add each one to
# tests/pictures/data/fuzz/ so the normal test suite replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-300}
"$root/bench/fuzz/build-gif-fuzzer.sh" >/dev/null
mkdir -p "$out/corpus" "$out/artifacts"
"$out/gif_seed_writer" "$out/corpus"
cp "$root"/tests/pictures/data/fuzz/* "$out/corpus/" 2>/dev/null || true
# A single allocation above 200 MB would mean a size escaped the checks.
"$out/gif_decoder_fuzzer" "$out/corpus" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-4096}" \
    -malloc_limit_mb=200 -rss_limit_mb=1024 -timeout=10 -artifact_prefix="$out/artifacts/" \
    -print_final_stats=1
