#!/usr/bin/env bash
# Installs the udev rule that lets the user logged in at the seat use the pads
# and /dev/uinput without root (dist/udev/70-corvalinth.rules, made from the
# device catalogue), when it is missing or outdated, and reloads udev. Uses
# sudo when not run as root; without the rights to install it, says in one
# line what to run. Never fails the caller.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rules="$root/dist/udev/70-corvalinth.rules"
# CORVALINTH_UDEV_RULES_DIR: another rules folder (tests).
target="${CORVALINTH_UDEV_RULES_DIR:-/etc/udev/rules.d}/70-corvalinth.rules"

[ -f "$rules" ] || { echo "udev rule: $rules is missing" >&2; exit 0; }
cmp -s "$rules" "$target" 2>/dev/null && exit 0

what="sudo install -D -m 0644 '$rules' $target && sudo udevadm control --reload && sudo udevadm trigger"
if ! command -v udevadm >/dev/null 2>&1; then
    echo "udev rule not installed: this system runs no udev (pads then need root); elsewhere run: $what"
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "udev rule not installed (no sudo): to use the pads without root run as root: $what"
        exit 0
    fi
    sudo=(sudo)
    # Without a terminal to ask for a password on, only a password-less sudo will do.
    [ -t 0 ] || sudo=(sudo -n)
fi

if "${sudo[@]}" install -D -m 0644 "$rules" "$target" &&
    "${sudo[@]}" udevadm control --reload &&
    "${sudo[@]}" udevadm trigger --action=change --subsystem-match=hidraw \
        --subsystem-match=usb --subsystem-match=misc; then
    echo "udev rule installed as $target (pads and /dev/uinput for the logged-in user):" \
        "plug the pad in again if it was connected."
else
    echo "udev rule not installed: to use the pads without root run: $what"
fi
exit 0
