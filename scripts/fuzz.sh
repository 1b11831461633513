#!/usr/bin/env bash
# Runs libFuzzer targets from their committed seeds: scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 20); all targets in fuzz/corpus/ when none is named. Needs the fuzz
# build in build-fuzz (./test.sh makes it). New inputs go to a scratch folder, so the committed
# corpus stays as it is; an input that breaks a target is kept in build-fuzz/findings/ and the
# script exits non-zero.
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
status=0
for target in "${targets[@]}"; do
    program=build-fuzz/fuzz/$target
    log=build-fuzz/$target.log
    [ -x "$program" ] || { echo "$target: not built" >&2; status=1; continue; }
    scratch=$(mktemp -d)
    # -timeout: an input that takes longer counts as a freeze; leaks count as findings too.
    if MESH_FUZZ_COUNT_CHUNKS=1 "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$scratch" "fuzz/corpus/$target" \
        >"$log" 2>&1; then
        runs=$(awk '/^stat::number_of_executed_units/ { print $2 }' "$log")
        chunks=$(awk -F': ' '/^chunks dispatched/ { print ", " $2 " chunks" }' "$log")
        echo "$target: ${runs:-?} inputs${chunks} in ${seconds} s, no finding"
    else
        status=1
        echo "$target: FINDING (input kept in $findings/), last lines of $log:"
        tail -n 40 "$log"
    fi
    rm -rf "$scratch"
done
exit $status
