#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# The real console binary in a real X server, driven by mouse clicks at the buttons' fixed
# positions, against the simulated module: every click must put its frame on the wire, as the
# module's log shows. Leaves the module's log and a screenshot in the artefact folder.
# usage: console_under_xvfb.sh MESH_CONSOLE MESH_MODULE_SIM ARTEFACT_DIR
set -euo pipefail
console=$1
sim=$2
out=$3
mkdir -p "$out"
rm -f "$out"/sim.log "$out"/console.png "$out"/display

sim_pid=
console_pid=
xvfb_pid=
cleanup() {
    [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "$out/display" 1000x680x24
export DISPLAY=$display
unset QT_QPA_PLATFORM # the real X server, not the offscreen platform of the other tests
xdotool getmouselocation >/dev/null 2>&1 || { echo "cannot reach the X server on $DISPLAY"; exit 1; }

"$sim" --nodes 2 --waiting 1 --scan-delay 300 --answer-delay 150 >"$out/sim.out" 2>"$out/sim.log" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$out/sim.out" ] && break; sleep 0.1; done
device=$(head -n1 "$out/sim.out")
[ -n "$device" ] || { echo "the simulated module gave no device path"; exit 1; }

"$console" "$device" &
console_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name 'BLE_VARLO' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the console window did not appear"; exit 1; }
# The console opens the first listed port by itself half a second after start.
opened=0
for _ in $(seq 200); do
    if ls -l "/proc/$console_pid/fd" 2>/dev/null | grep -q -- "-> $device\$"; then
        opened=1
        break
    fi
    sleep 0.05
done
[ "$opened" -eq 1 ] || { echo "the console did not open $device"; exit 1; }
sleep 0.3

# Below the tool bar the central widget starts 35 px down; widget positions are fixed inside it.
central_top=35
failures=0
click_and_expect() { # name x y width height expected-hex
    local name=$1 x=$2 y=$3 w=$4 h=$5 frame=$6
    xdotool mousemove --window "$window" $((x + w / 2)) $((central_top + y + h / 2)) click 1
    for _ in $(seq 200); do
        if grep -q -- "<- $frame" "$out/sim.log"; then
            echo "ok   $name: $frame"
            sleep 0.5 # let the module's answer arrive before the next command
            return 0
        fi
        sleep 0.05
    done
    echo "FAIL $name: no frame $frame in the module's log"
    failures=$((failures + 1))
}

click_and_expect get_version 520 510 111 23 "AA 09 01"
click_and_expect get_rf_power 650 488 111 23 "AA 04 01"
click_and_expect get_net_key 620 70 91 23 "E9 FF AA"
click_and_expect startscan 520 200 291 20 "E9 FF 00"
sleep 1 # the scan result fills the node address field
click_and_expect led1on 650 310 31 21 "E8 FF 00 0[0-9A-F] 82 03 01"
click_and_expect all_off 520 260 291 21 "E8 FF FF FF 82 03 00"
click_and_expect get_pr_me 840 20 101 23 "E8 FF FF FF 82 4B"
sleep 2
xdotool mousemove --window "$window" 0 0
import -window "$window" "$out/console.png"
echo "artefacts: $out/sim.log $out/console.png"
echo "$((7 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
