#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Runs a mesh-cli script against a freshly started simulated module and exits with mesh-cli's exit
# code; on failure the module's log follows the TAP output.
# usage: run_cli_script.sh MESH_MODULE_SIM MESH_CLI SCRIPT [SIMULATOR OPTION...]
set -euo pipefail
sim=$1
cli=$2
script=$3
shift 3

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$sim" "$@" >"$work/sim.out" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 200); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
device=$(head -n1 "$work/sim.out")
[ -n "$device" ] || { echo "the simulated module gave no device path"; cat "$work/sim.log"; exit 1; }

status=0
"$cli" run --port "$device" "$script" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- mesh-cli exited with $status; the module's log:"
    cat "$work/sim.log"
fi
exit "$status"
