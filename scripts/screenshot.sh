#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Takes a screenshot of the real window under Xvfb:
#   scripts/screenshot.sh [--dpi N] [--demo] [--network-view] [OUTPUT.png] [-- console args]
# --dpi N   the screen's resolution (default 96); at 192 dpi the window is twice as large.
# --demo    the console on the simulated module, after a few commands (version, power, network
#           key, a scan), so that the picture shows answers.
# --network-view  the demo, then the node list, a few reads and a switch, and the picture of the
#           network view opened by a double click on the node table.
# Needs a build (./test.sh or ./run.sh) and xvfb, xdotool, imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
dpi=96
demo=0
network_view=0
while [ $# -gt 0 ]; do
    case "$1" in
        --dpi) dpi=$2; shift 2 ;;
        --demo) demo=1; shift ;;
        --network-view) demo=1; network_view=1; shift ;;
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
if [ "$network_view" -eq 1 ]; then
    click 840 20 101 23 # get_pr_me: the nodes answer within its 4 s
    sleep 4.5
    for _ in 1 2 3; do click 760 340 61 23; done # get_led_lig of the node scanned
    click 650 310 31 21                         # led1on
    # A double click on the node table's first row opens the view on that node.
    xdotool mousemove --window "$window" $(((840 + 50) * scale)) $(((35 + 50 + 35) * scale)) \
        click --repeat 2 --delay 80 1
    sleep 1
    window=$(xdotool search --onlyvisible --name "${NETWORK_VIEW_TITLE:-网络视图}" | head -n1)
    [ -n "$window" ] || { echo "the network view did not appear" >&2; exit 1; }
fi
sleep "${SCREENSHOT_SETTLE:-1.5}"
import -window "$window" "$out"
echo "$out"
