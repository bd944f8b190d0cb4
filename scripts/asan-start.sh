#!/usr/bin/env bash
# One start of the application built with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset "asan-ci": only the executable and the pad
# simulator), under Xvfb against the pad simulator: it must open the pad, still
# run a few seconds later, end with status 0 when asked to (SIGTERM) and print
# no sanitizer report. CI runs it from scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" asan-ci Corvalinth corvalinth-padsim
bin="$root/build-asan-ci/bin"
work=$(mktemp -d /tmp/corvalinth-asan-start-XXXXXX)
pad_pid=""
cleanup() {
    if [ -n "$pad_pid" ]; then
        kill "$pad_pid" 2>/dev/null || true
        wait "$pad_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$bin/corvalinth-padsim" --socket "$work/pad.sock" --model Q3 </dev/null >"$work/pad.log" 2>&1 &
pad_pid=$!
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work" \
    CORVALINTH_PAD_SOCKET="$work/pad.sock" CORVALINTH_PLATFORM=record
status=0
# Inside xvfb-run: the application alone is asked to end, while its display is there.
timeout -s KILL 300 xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    "$0" >"$1" 2>&1 &
    app=$!
    for _ in $(seq 120); do
        grep -q "Application opened the pad." "$2" && break
        kill -0 "$app" 2>/dev/null || break
        sleep 1
    done
    grep -q "Application opened the pad." "$2" || { echo "The pad was not opened." >&2; exit 3; }
    sleep 5
    kill -0 "$app" 2>/dev/null || { echo "The application ended by itself." >&2; exit 4; }
    kill -TERM "$app"
    wait "$app"' "$bin/Corvalinth" "$work/app.log" "$work/pad.log" || status=$?
if [ "$status" -ne 0 ] || grep -qE "ERROR: AddressSanitizer|runtime error:|SUMMARY: .*Sanitizer" \
    "$work/app.log"; then
    echo "The sanitizer build's start failed (status $status):" >&2
    tail -n 60 "$work/app.log" >&2
    exit 1
fi
echo "The sanitizer build started, opened the pad and ended cleanly."
