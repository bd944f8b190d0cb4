#!/usr/bin/env bash
# Formats the C++ sources with clang-format (.clang-format at the root).
# Usage: scripts/format.sh           formats every tracked source in place
#        scripts/format.sh --check   lists unformatted files and fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
    bad=$( (printf '%s\0' "${files[@]}" | xargs -0 -P"$(nproc)" -n 10 clang-format --dry-run --Werror 2>&1 || true) \
        | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
    if [ -n "$bad" ]; then
        printf 'not formatted: %s\n' $bad
        echo "Run scripts/format.sh to format them." >&2
        exit 1
    fi
    echo "format.sh: all ${#files[@]} sources formatted"
else
    printf '%s\0' "${files[@]}" | xargs -0 -P"$(nproc)" -n 20 clang-format -i
fi
