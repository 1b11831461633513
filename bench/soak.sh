#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Soak run, not part of CI: the simulated module streams at line rate while the real window, under
# Xvfb, clicks a command button every few seconds. Prints the memory and CPU of the console and the
# simulator over time, and a CSV copy to bench/out/.
#
#   bench/soak.sh [--minutes N] [--build DIR] [--rate BYTES_PER_S] [--click-every S] [--sample-every S]
#
# Needs a build (./test.sh or ./run.sh) and xvfb, xdotool (both installed by ./test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=30
build=build
rate=11520 # 115200 baud, 10 bits a byte: the line's top rate
click_every=3
sample_every=30
while [ $# -gt 0 ]; do
    case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --click-every) click_every=$2; shift 2 ;;
    --sample-every) sample_every=$2; shift 2 ;;
    -h | --help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
console=$build/src/app/mesh-console
[ -x "$console" ] || console=$build/mesh-console
simulator=$build/src/sim/mesh-module-sim
for program in "$console" "$simulator"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done

mkdir -p bench/out
stamp=$(date +%Y%m%d-%H%M%S)
csv=bench/out/soak-$stamp.csv
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

. scripts/xvfb.sh
start_xvfb "$work/display" 1000x680x24
pids+=("$xvfb_pid")
export DISPLAY=$display

"$simulator" --stream "$rate" >"$work/sim.out" 2>"$work/sim.log" &
sim_pid=$!
pids+=("$sim_pid")
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
done
pty=$(head -n1 "$work/sim.out")
[ -n "$pty" ] || { echo "the simulator printed no device path" >&2; exit 1; }

"$console" "$pty" >"$work/console.log" 2>&1 &
console_pid=$!
pids+=("$console_pid")
window=
for _ in $(seq 100); do
    window=$(xdotool search --pid "$console_pid" --name 'BLE_VARLO' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the console window did not show" >&2; exit 1; }
xdotool windowmove "$window" 0 0
# A command clicked before the console has opened the port would ask for a reopen of no port and
# get a message box; wait until the console holds the device.
port_open() { ls -l "/proc/$console_pid/fd" 2>/dev/null | grep -q -- "-> $pty\$"; }
for _ in $(seq 100); do
    port_open && break
    sleep 0.1
done
port_open || { echo "the console did not open $pty" >&2; exit 1; }

# Button centres in the form's coordinates (src/form/mainwindow.ui); the tool bar sits above the
# form, so y moves down by its height (35 px with the default style).
toolbar_height=${SOAK_TOOLBAR_HEIGHT:-35}
buttons=(
    "get_version 575 521"
    "get_ble_mac 575 541"
    "get_rf_power 705 499"
    "get_node_addr 575 502"
    "led1on 665 320"
    "get_led_lig 790 351"
    "led1off 665 350"
    "get_pr_me 890 31"
    "get_group_id 575 480"
    "all_on 665 240"
    "all_off 665 270"
)

# The node commands need an address in the node address field (led_addr); node 0002 is one of the
# simulator's nodes.
xdotool windowfocus "$window" mousemove --window "$window" 545 $((335 + toolbar_height)) click 1
xdotool key --clearmodifiers ctrl+a type 0002

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
frames_seen() { grep -c ' <- ' "$work/sim.log" || true; }
# A message box would block every later click: count it and close it.
boxes=0
close_boxes() {
    local box
    for box in $(xdotool search --onlyvisible --pid "$console_pid" 2>/dev/null); do
        [ "$box" = "$window" ] && continue
        boxes=$((boxes + 1))
        xdotool windowfocus "$box" key Return 2>/dev/null || true
    done
}

echo "seconds,console_rss_kib,console_cpu_percent,sim_rss_kib,sim_cpu_percent,clicks,frames_at_module,message_boxes" >"$csv"
printf '%8s %14s %12s %12s %10s %7s %16s %13s\n' seconds console_rss_KiB console_cpu% sim_rss_KiB sim_cpu% clicks frames_at_module message_boxes
end=$((SECONDS + minutes * 60))
start=$SECONDS
next_sample=$SECONDS
previous_console=$(cpu_ticks "$console_pid")
previous_sim=$(cpu_ticks "$sim_pid")
previous_time=$SECONDS
clicks=0
while :; do
    kill -0 "$console_pid" 2>/dev/null || { echo "the console exited" >&2; cat "$work/console.log" >&2; exit 1; }
    kill -0 "$sim_pid" 2>/dev/null || { echo "the simulator exited" >&2; exit 1; }
    if [ $SECONDS -ge "$next_sample" ]; then
        now=$SECONDS
        console_now=$(cpu_ticks "$console_pid")
        sim_now=$(cpu_ticks "$sim_pid")
        span=$((now > previous_time ? now - previous_time : 1))
        console_cpu=$(awk -v d=$((console_now - previous_console)) -v t="$ticks_per_second" -v s="$span" 'BEGIN { printf "%.1f", 100 * d / t / s }')
        sim_cpu=$(awk -v d=$((sim_now - previous_sim)) -v t="$ticks_per_second" -v s="$span" 'BEGIN { printf "%.1f", 100 * d / t / s }')
        frames=$(frames_seen)
        row=("$((now - start))" "$(rss_kib "$console_pid")" "$console_cpu" "$(rss_kib "$sim_pid")" "$sim_cpu" "$clicks" "$frames" "$boxes")
        printf '%8s %14s %12s %12s %10s %7s %16s %13s\n' "${row[@]}"
        (IFS=,; echo "${row[*]}") >>"$csv"
        previous_console=$console_now
        previous_sim=$sim_now
        previous_time=$now
        next_sample=$((now + sample_every))
        [ "$now" -ge "$end" ] && break
    fi
    close_boxes
    read -r name x y <<<"${buttons[$((clicks % ${#buttons[@]}))]}"
    xdotool mousemove --window "$window" "$x" $((y + toolbar_height)) click 1
    clicks=$((clicks + 1))
    sleep "$click_every"
done
echo "CSV: $csv"
