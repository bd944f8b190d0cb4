#!/usr/bin/env bash
# Installs what is missing (packages, and the udev rule that gives the
# logged-in user the pads and /dev/uinput), builds what running needs (the
# application, with its splash program, resources and default scenes, and the
# pad simulator; not the tests and benchmarks), and starts the application.
# Without a display the application is started under Xvfb.
#
# CORVALINTH_EDITION=<code> builds and runs another edition (README.md lists
# which edition serves which pads) in a build folder of its own,
# build-edition-<code>; without it the default edition runs from build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/install-udev-rules.sh"
targets=(Corvalinth corvalinth-padsim)
if [ -n "${CORVALINTH_EDITION:-}" ]; then
    case "$CORVALINTH_EDITION" in
    *[!A-Za-z0-9_]*)
        echo "CORVALINTH_EDITION: '$CORVALINTH_EDITION' is not an edition code (README.md lists them)." >&2
        exit 2
        ;;
    esac
    dir="build-edition-$CORVALINTH_EDITION"
    cd "$root"
    cmake --preset dev -B "$dir" -DCORVALINTH_EDITION="$CORVALINTH_EDITION" >/dev/null
    cmake --build "$dir" -j"${CORVALINTH_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" --target "${targets[@]}"
else
    dir=build
    "$root/scripts/build.sh" dev "${targets[@]}"
fi
program="$root/$dir/bin/Corvalinth"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under Xvfb (xvfb-run). The window is not visible;" \
        "the pad simulator (docs/pad-simulator.md) and the log file show what it does." \
        "Stop it with Ctrl+C in this terminal."
    # Ctrl+C reaches the whole foreground process group: the application and
    # its Xvfb run in a group of their own, and this script asks the
    # application alone to end (it releases and clears the pad while it still
    # has its display); xvfb-run then ends its Xvfb.
    pidfile="${TMPDIR:-/tmp}/corvalinth-run.$$.pid"
    : >"$pidfile"
    set -m
    xvfb-run -a -s "-screen 0 1600x1000x24" \
        bash -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$program" "$@" &
    runner=$!
    set +m
    trap 'read -r pid <"$pidfile" && kill -TERM "$pid" 2>/dev/null || true' INT TERM HUP
    status=0
    while :; do
        wait "$runner" && status=0 || status=$?
        kill -0 "$runner" 2>/dev/null || break
    done
    rm -f "$pidfile" 2>/dev/null || true
    exit "$status"
fi
exec "$program" "$@"
