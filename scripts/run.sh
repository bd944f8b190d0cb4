#!/usr/bin/env bash
# Installs what is missing (packages, and the udev rule that gives the
# logged-in user the pads and /dev/uinput), builds, and starts the application.
# Without a display the application is started under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/install-udev-rules.sh"
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under Xvfb (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/bin/Corvalinth" "$@"
fi
exec "$root/build/bin/Corvalinth" "$@"
