#!/usr/bin/env bash
# Builds the GIF decoder fuzzer with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) outside the normal build, into build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p "$out"
qt_flags=$(pkg-config --cflags --libs Qt6Gui Qt6Core)
common=(-std=c++17 -g -O1 -fPIC -I"$root/src" -I"$root/tests/pictures")
gif_sources=("$root/src/usbmanager/gifstructure.cpp" "$root/src/usbmanager/gifcompositor.cpp"
             "$root/src/usbmanager/gifdecoder.cpp")

clang++ "${common[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "$root/bench/fuzz/gif_decoder_fuzzer.cpp" "${gif_sources[@]}" $qt_flags -lgif -o "$out/gif_decoder_fuzzer"
clang++ "${common[@]}" "$root/bench/fuzz/gif_seed_writer.cpp" $qt_flags -o "$out/gif_seed_writer"
echo "$out/gif_decoder_fuzzer"
