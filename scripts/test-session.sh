#!/usr/bin/env bash
# Runs inside the test script's private D-Bus session: unlocks a throw-away
# keyring for the Secret Service, then runs CTest.
set -euo pipefail
dir=$1
shift
export HOME=$(mktemp -d /tmp/corvalinth-ctest-home-XXXXXX)
trap 'rm -rf "$HOME"' EXIT
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
# The web engine's sandbox cannot run as root; switched off for tests only.
export QTWEBENGINE_DISABLE_SANDBOX=1
if command -v gnome-keyring-daemon >/dev/null; then
    # An empty password creates no login keyring, and every store would then
    # wait for a prompt that cannot be shown: unlock with a throw-away one.
    eval "$(printf 'corvalinth-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
    export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
ctest --test-dir "$dir" --output-on-failure -j"${CORVALINTH_JOBS:-$(nproc)}" "$@"
