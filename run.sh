#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Installs what is missing, builds, and starts the console.
#   ./run.sh [PORT...]          with a USB serial adapter attached: the console alone
#   ./run.sh                    without one: the console connected to the simulated module
#   ./run.sh --demo [PORT...]   the simulated module in any case (mesh-console --demo)
# The arguments go to mesh-console.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
build_project

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: run ./run.sh from a desktop session, or without one as 'xvfb-run ./run.sh'." >&2
    exit 1
fi

# Without a USB serial adapter the console opens the simulated module: mesh-console --demo starts
# mesh-module-sim on a pseudo-terminal and stops it when the window closes. In the build tree the
# simulator is not next to the console, so --demo finds it on PATH.
demo=()
if [[ " $* " != *" --demo "* ]] && ! usb_serial_adapter_present; then
    echo "No USB serial adapter in use: the console talks to the simulated module."
    demo=(--demo)
fi
PATH="$PWD/build/src/sim:$PATH" exec ./build/src/app/mesh-console "${demo[@]}" "$@"
