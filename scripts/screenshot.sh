#!/usr/bin/env bash
# Takes a screenshot of the real window under Xvfb: scripts/screenshot.sh [OUTPUT.png] [-- console args]
# Needs a build (./test.sh or ./run.sh) and xvfb, xdotool, imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
shift || true
[ "${1:-}" = "--" ] && shift
work=$(mktemp -d)
xvfb_pid=
console_pid=
cleanup() {
    [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. scripts/xvfb.sh
start_xvfb "$work/display" 1000x680x24
DISPLAY=$display ./build/mesh-console "$@" &
console_pid=$!
for _ in $(seq 100); do
    DISPLAY=$display xdotool search --name 'BLE_VARLO' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep "${SCREENSHOT_SETTLE:-1.5}"
window=$(DISPLAY=$display xdotool search --name 'BLE_VARLO' | head -n1)
DISPLAY=$display import -window "$window" "$out"
echo "$out"
