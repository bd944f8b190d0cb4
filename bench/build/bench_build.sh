#!/usr/bin/env bash
# Where the time of a fresh clone's CI run goes: the steps of .ci/run (which
# runs scripts/test.sh on the "ci" preset) one by one, in a fresh clone of the
# checked-out commit, with the compiler cache as CI has it (off: the "ci"
# preset builds without it; CCACHE_DISABLE keeps it off for PRESET=dev too), on
# JOBS jobs (default 2), pinned to the cores in CORES when set (a taskset list,
# e.g. CORES=6,7; on a 2-core CI machine nproc is 2, so -j2 and ctest -j2).
# Each step is reported with its wall time and its CPU seconds (user + system of
# every process it started); the build is split by kind of step from ninja's
# log, the tests list their slowest. Then two one-file changes, as a developer
# meets them: a library source edited (its library and its test rebuilt, the
# test run) and a test source edited (its test rebuilt and run).
#
#   CORES=6,7 bench/build/bench_build.sh [JOBS] [--no-tests]
#   CACHE=cold CORES=6,7 bench/build/bench_build.sh    # with an empty ccache instead
#   PRESET=dev CORES=6,7 bench/build/bench_build.sh    # the developers' preset
#
# The clone lives in a temporary folder that is removed at the end (KEEP=1
# keeps it and prints its path). The load is printed at start and end. On a
# loaded machine wall times grow and CPU seconds much less: the build keeps
# JOBS cores busy, so its wall time on a quiet JOBS-core machine is about its
# CPU seconds divided by JOBS (printed as "quiet estimate"); the tests mostly
# wait (their CPU seconds are well under JOBS times their wall time), so their
# wall time is taken as measured.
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
if [ "${CACHE:-off}" = cold ]; then
    export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$work"
    unset CCACHE_DISABLE
else
    export CCACHE_DISABLE=1
fi
export CORVALINTH_JOBS=$jobs
preset=${PRESET:-ci}
dir=build-$preset
[ "$preset" = dev ] && dir=build
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
exec 3>&1
: >"$work/phases"

# timed LABEL COMMAND...: runs the command, prints its wall and CPU seconds.
timed() {
    local label=$1
    shift
    local status=0
    /usr/bin/time -f "%e %U %S" -o "$work/time" "${pin[@]}" "$@" || status=$?
    read -r wall user sys <"$work/time"
    local cpu
    cpu=$(echo "$user + $sys" | bc)
    printf '%-34s wall %8.1f s   CPU %8.1f s (user %.1f, sys %.1f)\n' "$label:" \
        "$wall" "$cpu" "$user" "$sys" >&3
    echo "$label|$wall|$cpu" >>"$work/phases"
    return $status
}

echo "load at start: $(cat /proc/loadavg); jobs: $jobs; cores: ${CORES:-any}; compiler cache: ${CACHE:-off}; preset: $preset"
git clone -q --no-checkout "$root" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$root" rev-parse HEAD)"
cd "$work/src"
echo "commit: $(git log -1 --format='%h %s')"
echo "cold run, the steps of .ci/run (scripts/test.sh):"
timed "packages check (install-deps)" scripts/install-deps.sh >"$work/deps.log" 2>&1
timed "formatting check" scripts/format.sh --check >"$work/format.log" 2>&1
cache_arg=()
[ "${CACHE:-off}" = cold ] && cache_arg=(-DCORVALINTH_COMPILER_CACHE=ON)
timed "configure" cmake --preset "$preset" "${cache_arg[@]}" >"$work/configure.log"
timed "build" cmake --build "$dir" -j"$jobs" >"$work/build.log"
# The build's steps by kind, from ninja's log. One step may write several
# files (an AUTOMOC run writes its timestamp and mocs_compilation.cpp), each
# logged with the step's times: a step is counted once.
python3 - "$dir/.ninja_log" "$PWD/$dir/" <<'PY'
import sys, collections
prefix = sys.argv[2]
steps = {}
for line in open(sys.argv[1]):
    if line.startswith("#"):
        continue
    start, end, _, output, command = line.rstrip("\n").split("\t")
    output = output.replace(prefix, "")
    steps.setdefault((int(start), int(end), command), []).append(output)
def area(path):
    if path.startswith("tests/"):
        return "tests"
    if path.startswith("bench/"):
        return "benchmarks"
    if path.startswith(("src/tools/", "defaultprofiles/", "src/CMakeFiles/Corvalinth.dir", "bin/")):
        return "application and tools"
    return "libraries"
kinds, count, slowest = collections.Counter(), collections.Counter(), []
for (start, end, _), outputs in steps.items():
    ms = end - start
    main = min(outputs, key=len)
    name = main.rsplit("/", 1)[-1]
    if any(o.endswith((".gch", ".pch")) for o in outputs):
        kind = "precompiled headers"
    elif any(o.endswith("mocs_compilation.cpp.o") for o in outputs):
        kind = f"moc output compiled: {area(main)}"
    elif any("_autogen" in o for o in outputs) and not main.endswith(".o"):
        kind = f"moc runs (AUTOMOC): {area(main)}"
    elif any("qrc_" in o or ".rcc" in o for o in outputs):
        kind = "resources (rcc)"
    elif main.endswith(".o"):
        kind = f"compile: {area(main)}"
    elif main.endswith(".a"):
        kind = "archive"
    elif name.startswith("tst_") or main.startswith("tests/"):
        kind = "link: tests"
    elif name.startswith("bench_") or main.startswith("bench/"):
        kind = "link: benchmarks"
    elif main.startswith("bin/") or main.endswith(".so"):
        kind = "link: application, tools, modules"
    else:
        kind = "other"
    kinds[kind] += ms
    count[kind] += 1
    slowest.append((ms, main))
total = sum(kinds.values())
print(f"  build steps by kind ({len(steps)} steps, sum of step times {total / 1000:.0f} s;"
      " on JOBS busy cores that sum is close to the build's CPU seconds):")
for kind, ms in sorted(kinds.items(), key=lambda kv: kv[0]):
    print(f"    {kind:44s} {count[kind]:4d} steps {ms / 1000:8.1f} s ({100.0 * ms / total:4.1f} %)")
print("  slowest steps:")
for ms, output in sorted(slowest, reverse=True)[:8]:
    print(f"    {ms / 1000:7.1f} s  {output}")
PY
[ "${CACHE:-off}" = cold ] && ccache -s | grep -E 'Hits|Misses' | sed 's/^/  ccache: /' || true
if [ "$run_tests" = 1 ]; then
    timed "OAuth mock server install" tests/oauth/mockserver/install.sh "$PWD/$dir" >"$work/mock.log" 2>&1 || true
    timed "tests" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
        scripts/test-session.sh "$PWD/$dir" >"$work/tests.log" 2>&1 || true
    echo "  $(grep -E 'tests passed|tests failed' "$work/tests.log")"
    grep -E '^ *[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess)' "$work/tests.log" | sed 's/^/  failed: /' || true
    echo "  slowest tests (sum of all test times $(grep -E 'Test +#[0-9]+: ' "$work/tests.log" |
        sed -E 's/.* ([0-9.]+) sec$/\1/' | awk '{ s += $1 } END { printf "%.0f", s }') s):"
    grep -E 'Test +#[0-9]+: ' "$work/tests.log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
        sort -rn | head -10 | awk '{ printf "    %7.1f s  %s\n", $1, $2 }'
fi
# The whole cold run: measured wall, and the quiet estimate (the build's CPU
# seconds / JOBS in place of its wall time, the other steps as measured).
awk -F'|' -v jobs="$jobs" '
    { wall += $2; cpu += $3; quiet += ($1 == "build") ? $3 / jobs : $2 }
    END { printf "cold run total:                    wall %8.1f s   CPU %8.1f s   quiet estimate %.0f s (%.1f min)\n",
          wall, cpu, quiet, quiet / 60 }' "$work/phases"

# One-file changes: the file's text changes, what depends on it is rebuilt,
# its test runs.
one_file_change() {
    local label=$1 file=$2 target=$3
    echo "// changed" >>"$file"
    timed "$label: rebuild" cmake --build "$dir" -j"$jobs" --target "$target" >"$work/change.log"
    timed "$label: its test" xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
        scripts/test-session.sh "$PWD/$dir" -R "^$target\$" >"$work/change-test.log" 2>&1 ||
        { echo "  its test failed:"; tail -20 "$work/change-test.log"; }
}
one_file_change "library source changed" src/usbmanager/gifcompositor.cpp tst_giftool
one_file_change "test source changed" tests/pictures/tst_giftool.cpp tst_giftool
echo "load at end: $(cat /proc/loadavg)"
