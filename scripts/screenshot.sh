#!/usr/bin/env bash
# Takes a screenshot of the real window under Xvfb:
#   scripts/screenshot.sh [--dpi N] [--demo] [OUTPUT.png] [-- console args]
# --dpi N   the screen's resolution (default 96); at 192 dpi the window is twice as large.
# --demo    the console on the simulated module, after a few commands (version, power, network
#           key, a scan), so that the picture shows answers.
# Needs a build (./test.sh or ./run.sh) and xvfb, xdotool, imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
dpi=96
demo=0
while [ $# -gt 0 ]; do
    case "$1" in
        --dpi) dpi=$2; shift 2 ;;
        --demo) demo=1; shift ;;
        *) break ;;
    esac
done
out=${1:-docs/window.png}
shift || true
[ "${1:-}" = "--" ] && shift

console_pid=
sim_pid=
xvfb_pid=
scratch=$(mktemp -d)
cleanup() {
    for pid in "$console_pid" "$sim_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A screen with room for the window at any scale.
scale=$(((dpi + 48) / 96))
[ "$scale" -lt 1 ] && scale=1
. scripts/xvfb.sh
start_xvfb "$scratch/display" "$((1000 * scale))x$((680 * scale))x24" "$dpi"
export DISPLAY=$display
unset QT_QPA_PLATFORM

ports=()
if [ "$demo" -eq 1 ]; then
    ./build/src/sim/mesh-module-sim --nodes 2 --waiting 1 --scan-delay 500 --answer-delay 150 \
        >"$scratch/sim.out" 2>"$scratch/sim.log" &
    sim_pid=$!
    for _ in $(seq 100); do [ -s "$scratch/sim.out" ] && break; sleep 0.1; done
    ports=("$(head -n1 "$scratch/sim.out")")
fi
# An empty settings folder: the key fields show their usual start texts.
XDG_CONFIG_HOME=$scratch ./build/src/app/mesh-console "${ports[@]}" "$@" &
console_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name 'BLE_VARLO' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the console window did not appear" >&2; exit 1; }

if [ "$demo" -eq 1 ]; then
    sleep 1 # the first port scan opens the simulator's port
    # Form positions (below the tool bar, about 35 px high), scaled like the window.
    click() { # x y width height
        xdotool mousemove --window "$window" $(((($1 + $3 / 2)) * scale)) \
            $(((35 + $2 + $4 / 2) * scale)) click 1
        sleep 0.8
    }
    click 520 510 111 23 # get_version
    click 650 488 111 23 # get_rf_power
    click 620 70 91 23   # get_net_key
    click 520 200 291 20 # startscan
    sleep 1.5
    xdotool mousemove --window "$window" 0 0
fi
sleep "${SCREENSHOT_SETTLE:-1.5}"
import -window "$window" "$out"
echo "$out"
