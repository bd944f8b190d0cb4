#!/usr/bin/env bash
# Where the time of a fresh clone's build and test run goes: configure,
# compile (with the precompiled headers, moc and rcc apart), link, tests; with
# an empty compiler cache of its own, on JOBS cores (default 2). Then a
# one-file change: the file touched, its test target rebuilt and its test run.
#
#   bench/build/bench_build.sh [JOBS] [--no-tests]
#
# Prints the figures with the load they were taken under. The clone and its
# cache live in a temporary folder that is removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-2}
run_tests=1
[ "${2:-}" = "--no-tests" ] && run_tests=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$work" CORVALINTH_JOBS=$jobs
now() { date +%s.%N; }
echo "load at start: $(cat /proc/loadavg)"
git clone -q "$root" "$work/src"
cd "$work/src"
t0=$(now)
cmake --preset dev >/dev/null
t1=$(now)
cmake --build build -j"$jobs" >/dev/null
t2=$(now)
echo "configure: $(echo "$t1 - $t0" | bc) s; build: $(echo "$t2 - $t1" | bc) s (-j$jobs)"
# The build's steps by kind, from ninja's log (wall time of each step).
python3 - build/.ninja_log <<'PY'
import sys, collections
kinds = collections.Counter()
count = collections.Counter()
for line in open(sys.argv[1]):
    if line.startswith("#"):
        continue
    start, end, _, output, _ = line.rstrip("\n").split("\t")
    ms = int(end) - int(start)
    if output.endswith((".gch", ".pch")) or "cmake_pch" in output:
        kind = "precompiled headers"
    elif "_autogen" in output or "mocs_compilation" in output:
        kind = "moc (generation and compilation)"
    elif ".rcc" in output or "qrc_" in output:
        kind = "resources (rcc)"
    elif output.endswith(".o"):
        kind = "compile"
    elif output.endswith((".a", ".so")) or "/bin/" in output or "/bench/" in output or \
            "/" not in output or output.startswith(("tests/", "bench/")):
        kind = "link and archive"
    else:
        kind = "other"
    kinds[kind] += ms
    count[kind] += 1
total = sum(kinds.values())
for kind, ms in kinds.most_common():
    print(f"  {kind:35s} {count[kind]:4d} steps {ms / 1000:8.1f} s of step time "
          f"({100.0 * ms / total:.0f} %)")
PY
ccache -s | sed -n '1,6p'
if [ "$run_tests" = 1 ]; then
    t3=$(now)
    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
        scripts/test-session.sh build >"$work/tests.log" 2>&1 || true
    t4=$(now)
    echo "tests: $(echo "$t4 - $t3" | bc) s; $(grep -E 'tests passed|tests failed' "$work/tests.log")"
fi
# One file changed: rebuilt with what depends on it, its test run.
t5=$(now)
touch src/usbmanager/gifcompositor.cpp
cmake --build build -j"$jobs" --target tst_giftool >/dev/null
t6=$(now)
(cd build && QT_QPA_PLATFORM=offscreen ctest -R '^tst_giftool$' >/dev/null)
t7=$(now)
echo "one-file change: rebuilt in $(echo "$t6 - $t5" | bc) s, its test ran in $(echo "$t7 - $t6" | bc) s"
echo "load at end: $(cat /proc/loadavg)"
