#!/usr/bin/env bash
# Runs inside the test script's private D-Bus session: unlocks a throw-away
# keyring for the Secret Service, then runs CTest.
set -euo pipefail
dir=$1
shift
export HOME=$(mktemp -d /tmp/corvalinth-ctest-home-XXXXXX)
pulse_pid=""
cleanup() {
    if [ -n "$pulse_pid" ]; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
    rm -rf "$HOME"
}
trap cleanup EXIT
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
# The web engine's sandbox cannot run as root; switched off for tests only.
export QTWEBENGINE_DISABLE_SANDBOX=1
if command -v gnome-keyring-daemon >/dev/null; then
    # An empty password creates no login keyring, and every store would then
    # wait for a prompt that cannot be shown: unlock with a throw-away one.
    eval "$(printf 'corvalinth-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
    export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
# Sound: a PulseAudio server of this session alone, with a null sink as its
# only output, so that Qt Multimedia really plays. Clients find it through
# PULSE_SERVER (the tests' HOME changes per test); anonymous access, since
# there is no shared cookie. Without pulseaudio the sound tests skip;
# CORVALINTH_SOUND_SERVER tells them that a server is there and must work.
if command -v pulseaudio >/dev/null; then
    pulse_dir="$HOME/pulse-runtime"
    mkdir -p -m 700 "$pulse_dir"
    pulse_socket="$pulse_dir/native"
    XDG_RUNTIME_DIR="$pulse_dir" pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit \
        -n --disable-shm=yes --use-pid-file=no \
        --load="module-null-sink sink_name=corvalinth_null" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket" \
        --log-target="file:$pulse_dir/pulseaudio.log" &
    pulse_pid=$!
    for _ in $(seq 100); do
        [ -S "$pulse_socket" ] && break
        sleep 0.1
    done
    if [ -S "$pulse_socket" ]; then
        export PULSE_SERVER="unix:$pulse_socket" CORVALINTH_SOUND_SERVER=1
    else
        echo "PulseAudio did not start; the sound tests skip" >&2
        cat "$pulse_dir/pulseaudio.log" >&2 || true
    fi
else
    echo "pulseaudio is not installed; the sound tests skip" >&2
fi
ctest --test-dir "$dir" --output-on-failure -j"${CORVALINTH_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" "$@"
