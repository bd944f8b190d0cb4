#!/usr/bin/env bash
# Where the time of a fresh clone's build and test run goes, as .ci/run does it
# (configure, build, the OAuth mock server, every test), with an empty compiler
# cache of its own, on JOBS jobs (default 2), pinned to the cores in CORES when
# set (a taskset list, e.g. CORES=6,7). Each phase is reported with its wall
# time and its CPU seconds (user + system of every process it started); the
# build is split by kind of step from ninja's log, the tests list their slowest.
# Then two one-file changes with the cache warm, as a developer meets them: a
# library source edited (its library and its test rebuilt, the test run) and a
# test source edited (its test rebuilt and run).
#
#   CORES=6,7 bench/build/bench_build.sh [JOBS] [--no-tests]
#
# The clone is of the checked-out commit; it and its cache live in a temporary
# folder that is removed at the end (KEEP=1 keeps it and prints its path).
# The load is printed at start and end: on a loaded machine wall times grow,
# CPU seconds much less; the wall time of a quiet JOBS-core machine is about
# the CPU seconds divided by JOBS.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-2}
run_tests=1
[ "${2:-}" = "--no-tests" ] && run_tests=0
work=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then
    echo "work folder: $work"
else
    trap 'rm -rf "$work"' EXIT
fi
export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$work" CORVALINTH_JOBS=$jobs
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
exec 3>&1

# timed LABEL COMMAND...: runs the command, prints its wall and CPU seconds.
timed() {
    local label=$1
    shift
    local status=0
    /usr/bin/time -f "%e %U %S" -o "$work/time" "${pin[@]}" "$@" || status=$?
    read -r wall user sys <"$work/time"
    printf '%-28s wall %8.1f s   CPU %8.1f s (user %.1f, sys %.1f)\n' "$label:" \
        "$wall" "$(echo "$user + $sys" | bc)" "$user" "$sys" >&3
    return $status
}

echo "load at start: $(cat /proc/loadavg); jobs: $jobs; cores: ${CORES:-any}"
git clone -q --no-checkout "$root" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$root" rev-parse HEAD)"
cd "$work/src"
echo "commit: $(git log -1 --format='%h %s')"
timed "configure" cmake --preset dev >"$work/configure.log"
timed "build (cold cache)" cmake --build build -j"$jobs" >"$work/build.log"
# The build's steps by kind, from ninja's log (wall time of each step; with
# JOBS steps on JOBS cores their sum is close to the CPU seconds).
python3 - build/.ninja_log <<'PY'
import sys, collections
kinds = collections.Counter()
count = collections.Counter()
steps = []
for line in open(sys.argv[1]):
    if line.startswith("#"):
        continue
    start, end, _, output, _ = line.rstrip("\n").split("\t")
    ms = int(end) - int(start)
    steps.append((ms, output))
    area = "tests" if output.startswith("tests/") else "benchmarks" if output.startswith("bench/") else "libraries and tools"
    if output.endswith((".gch", ".pch")):
        kind = "precompiled headers"
    elif "mocs_compilation" in output:
        kind = "moc output compiled"
    elif "_autogen" in output:
        kind = "moc and uic runs"
    elif ".rcc" in output or "qrc_" in output:
        kind = "resources (rcc)"
    elif output.endswith(".o"):
        kind = f"compile: {area}"
    elif output.endswith(".a"):
        kind = "archive"
    elif output.startswith("bin/") or "/bin/" in output:
        kind = "link"
    else:
        kind = "other"
    kinds[kind] += ms
    count[kind] += 1
total = sum(kinds.values())
print(f"  build steps by kind (sum of step times {total / 1000:.0f} s):")
for kind, ms in kinds.most_common():
    print(f"    {kind:33s} {count[kind]:4d} steps {ms / 1000:8.1f} s ({100.0 * ms / total:.0f} %)")
print("  slowest steps:")
for ms, output in sorted(steps, reverse=True)[:8]:
    print(f"    {ms / 1000:7.1f} s  {output}")
PY
ccache -s | grep -E 'Hits|Misses' | sed 's/^/  ccache: /' || true
if [ "$run_tests" = 1 ]; then
    timed "OAuth mock server install" tests/oauth/mockserver/install.sh "$PWD/build" >"$work/mock.log" 2>&1 || true
    timed "tests" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
        scripts/test-session.sh build >"$work/tests.log" 2>&1 || true
    echo "  $(grep -E 'tests passed|tests failed' "$work/tests.log")"
    grep -E '^ *[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess)' "$work/tests.log" | sed 's/^/  failed: /' || true
    echo "  slowest tests:"
    grep -E 'Test +#[0-9]+: ' "$work/tests.log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
        sort -rn | head -10 | awk '{ printf "    %7.1f s  %s\n", $1, $2 }'
fi

# One-file changes with the cache warm: the file's text changes (a touch alone
# would be served from the cache), what depends on it is rebuilt, its test runs.
one_file_change() {
    local label=$1 file=$2 target=$3
    echo "// changed" >>"$file"
    timed "$label: rebuild" cmake --build build -j"$jobs" --target "$target" >"$work/change.log"
    timed "$label: its test" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
        scripts/test-session.sh build -R "^$target\$" >"$work/change-test.log" 2>&1 ||
        { echo "  its test failed:"; tail -20 "$work/change-test.log"; }
}
one_file_change "library source changed" src/usbmanager/gifcompositor.cpp tst_giftool
one_file_change "test source changed" tests/pictures/tst_giftool.cpp tst_giftool
echo "load at end: $(cat /proc/loadavg)"
