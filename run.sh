#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console.
#   ./run.sh [PORT...]          with a USB serial adapter attached: the console alone
#   ./run.sh                    without one: the console connected to the simulated module
#   ./run.sh --demo [PORT...]   the simulated module in any case
# Other arguments go to mesh-console.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
build_project

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: run ./run.sh from a desktop session, or without one as 'xvfb-run ./run.sh'." >&2
    exit 1
fi

demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
elif ! usb_serial_adapter_present; then
    demo=1
fi
if [ "$demo" -eq 0 ]; then
    exec ./build/mesh-console "$@"
fi

# The simulated module serves a pseudo-terminal; its first line of output is the device path.
log=$(mktemp -t mesh-module-sim.XXXXXX.log)
coproc SIM { exec ./build/src/sim/mesh-module-sim 2>"$log"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
read -r -t 10 device <&"${SIM[0]}" || { echo "The simulated module did not start; see $log" >&2; exit 1; }
echo "No USB serial adapter in use: the console talks to the simulated module on $device."
echo "The module's log (every frame it receives): $log"
./build/mesh-console "$device" "$@"
