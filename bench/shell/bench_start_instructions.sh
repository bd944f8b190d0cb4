#!/usr/bin/env bash
# Instructions of one start of the real application, process start to its main
# window mapped, counted by callgrind (stable on a loaded machine, unlike wall
# time). Run inside an X server and a private D-Bus session:
#
#   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
#       bench/shell/bench_start_instructions.sh build [EXECUTABLE] [PROFILES]
#
# The data folder is a fresh temporary one with PROFILES profiles (default 20,
# made by bench/bench_startdata); the window map is seen from outside by
# bench/bench_windowmapwatch, and the count is dumped at that moment. Prints the
# instructions to the map, those of main() and the load average. The callgrind
# file stays beside (its path is printed) for callgrind_annotate. EXECUTABLE
# defaults to BUILD/bin/Corvalinth (give another build's to compare).
# WARM=1 in the environment counts a later start instead of the first one:
# the application is started once without callgrind (to its window mapped)
# on the same data folder before the counted start, as a user starts it again
# (the decoded key pictures of its first page are then kept in the cache folder).
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [EXECUTABLE] [PROFILES]}" && pwd)
app=${2:-$build/bin/Corvalinth}
profiles=${3:-20}
work=$(mktemp -d)
export HOME=$work XDG_DATA_HOME=$work/.local/share XDG_CONFIG_HOME=$work/.config \
    XDG_CACHE_HOME=$work/.cache TMPDIR=$work LANG=en_US.UTF-8 CORVALINTH_PLATFORM=record
unset CORVALINTH_PAD_SOCKET
QT_QPA_PLATFORM=offscreen "$build/bench/bench_startdata" "$profiles" >/dev/null 2>&1
export QT_QPA_PLATFORM=xcb
"$build/bench/bench_windowmapwatch" >"$work/maps" &
watch=$!
trap 'kill $watch 2>/dev/null || true' EXIT
until grep -q ready "$work/maps"; do sleep 0.05; done
# Waits until the process (pid $1) has mapped a window at least 400 pixels
# wide (not the splash's); false after two minutes.
wait_for_map() {
    for _ in $(seq 1 1200); do
        if awk -v p="$1" '$2 == p { split($3, s, "x"); if (s[1] >= 400) f = 1 } END { exit !f }' \
            "$work/maps"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}
if [ "${WARM:-0}" = 1 ]; then
    # Pictures written within the last second are not kept (their next write
    # could keep the modification time); a user's are older.
    sleep 1.1
    "$app" >/dev/null 2>&1 &
    first=$!
    wait_for_map "$first" || { echo "the first start mapped no window" >&2; kill "$first"; exit 1; }
    sleep 1
    kill "$first"
    wait "$first" 2>/dev/null || true
fi
out=$work/callgrind.out
valgrind --tool=callgrind --callgrind-out-file="$out" "$app" >/dev/null 2>"$work/valgrind.log" &
pid=$!
wait_for_map "$pid" || { echo "no main window mapped" >&2; kill "$pid"; exit 1; }
LC_ALL=C callgrind_control -d "$pid" >/dev/null 2>&1
sleep 1
kill "$pid"
wait "$pid" 2>/dev/null || true
dump=$out.1
echo "start counted: $([ "${WARM:-0}" = 1 ] && echo "a later one (WARM=1)" || echo "the first")"
echo "instructions to the map: $(awk '/^summary:/ { print $2 }' "$dump")"
echo "of them in main():       $(LC_ALL=C callgrind_annotate --inclusive=yes --auto=no "$dump" 2>/dev/null |
    awk '/:main \[/ { print $1; exit }')"
echo "load: $(cat /proc/loadavg)"
echo "profile: $dump"
