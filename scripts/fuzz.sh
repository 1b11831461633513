#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Runs libFuzzer targets from their committed seeds: scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 20); all targets in fuzz/corpus/ when none is named, as many at once
# as there are cores (MESH_FUZZ_JOBS). Needs the fuzz build in build-fuzz (./test.sh makes it). New
# inputs go to a scratch folder, so the committed corpus stays as it is; an input that breaks a
# target is kept in build-fuzz/findings/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for folder in fuzz/corpus/*/; do
        targets+=("$(basename "$folder")")
    done
fi

findings=build-fuzz/findings
mkdir -p "$findings"
jobs_at_once=${MESH_FUZZ_JOBS:-$(nproc)}

# Runs one target (on one core); its summary goes to build-fuzz/TARGET.summary, its first line
# ending in "no finding" when it found nothing.
run_target() {
    local target=$1
    local program=build-fuzz/fuzz/$target
    local log=build-fuzz/$target.log
    local summary=build-fuzz/$target.summary
    if [ ! -x "$program" ]; then
        echo "$target: not built" >"$summary"
        return 1
    fi
    local scratch
    scratch=$(mktemp -d)
    # -timeout: an input that takes longer counts as a freeze; leaks count as findings too.
    if MESH_FUZZ_COUNT_CHUNKS=1 "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$scratch" "fuzz/corpus/$target" \
        >"$log" 2>&1; then
        local runs chunks
        runs=$(awk '/^stat::number_of_executed_units/ { print $2 }' "$log")
        chunks=$(awk -F': ' '/^chunks dispatched/ { print ", " $2 " chunks" }' "$log")
        echo "$target: ${runs:-?} inputs${chunks} in ${seconds} s, no finding" >"$summary"
    else
        {
            echo "$target: FINDING (input kept in $findings/), last lines of $log:"
            tail -n 40 "$log"
        } >"$summary"
    fi
    rm -rf "$scratch"
}

for target in "${targets[@]}"; do
    rm -f "build-fuzz/$target.summary"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
        wait -n || true
    done
    run_target "$target" &
done
wait
status=0
for target in "${targets[@]}"; do
    summary=build-fuzz/$target.summary
    if [ -f "$summary" ]; then
        cat "$summary"
    else
        echo "$target: ended without a summary"
    fi
    head -n 1 "$summary" 2>/dev/null | grep -q 'no finding$' || status=1
done
exit $status
