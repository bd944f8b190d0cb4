#!/usr/bin/env bash
# Runs a test program on an X display of its own (1280 x 800) under a window
# manager (openbox) that frames, places and decorates its windows as a
# desktop does. Without openbox the program runs on that display alone and its
# window-manager cases skip.
# Usage: with-window-manager.sh <program> [arguments...]
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    program=$1
    shift
    wm=""
    if command -v openbox >/dev/null; then
        openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        for _ in $(seq 200); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.05
        done
    fi
    status=0
    QT_QPA_PLATFORM=xcb "$program" "$@" || status=$?
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
    fi
    exit "$status"' with-window-manager "$@"
