#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Whole-process benchmark, not part of CI: the console as a user runs it, under Xvfb, on a
# pseudo-terminal. Prints figures for reading; nothing passes or fails.
#
#   bench/console_vs_peer.sh [--runs N] [--build DIR] [--peer hex|plain|none]
#                            [--peer-cmd 'COMMAND {PTY}' --peer-name TITLE_REGEX]
#                            [--rate-secs S] [--fast-secs S] [--stream-chunks LIST]
#                            [--stream-secs S] [--hour] [--skip-feed] [--skip-stream]
#                            [--together] [--with-log]
#
# Two parts:
#  feed    The peer-bench driver (../shared/peer-bench/console_load.py, or $PEER_BENCH) plays the
#          module on a pseudo-terminal for mesh-console and then for the peer, N runs each in
#          turn: start to window shown, idle CPU, line rate (11 520 B/s in 20-byte chunks), flat
#          out. Medians of the runs and the console/peer ratios are printed. With --together the
#          console and the peer run at the same time, each on its own feed and X server: on a
#          virtual machine, the cost of waking an idle processor varies from minute to minute and
#          weighs most on a program that sleeps between chunks, and side by side both programs
#          meet the same conditions. The peer is Debian's
#          cutecom in hex (default) or plain mode through the driver's cutecom_load.sh, or any
#          windowed terminal given by --peer-cmd (with {PTY} for the device) and --peer-name.
#  stream  The simulated module streams flat out (mesh-module-sim --stream max --chunk C) and
#          mesh-console reads it: CPU seconds, resident memory and bytes drained per second, for
#          each chunk size. With --peer-cmd the same command runs on the same feed for a ratio.
#          --hour also streams an hour of line-rate traffic (41.5 MB) in 20-byte chunks as fast
#          as mesh-console takes it and then prints its resident memory.
#
# --with-log measures the console against itself with its session log on (--log to a file in the
# work directory, removed after each run): in the feed part in the peer's place, in the stream
# part as a second reader.
#
# Results (JSON and a copy of the printout) go to bench/out/. Needs xvfb, xdotool, imagemagick,
# python3, and cutecom for the default peer: installed from Debian when missing (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
build=build
peer=hex
peer_cmd=
peer_name=
rate_secs=60
fast_secs=30
stream_chunks=20,1024,4096
stream_secs=20
do_feed=1
do_stream=1
do_hour=0
together=0
with_log=0
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --peer) peer=$2; shift 2 ;;
    --peer-cmd) peer_cmd=$2; peer=cmd; shift 2 ;;
    --peer-name) peer_name=$2; shift 2 ;;
    --rate-secs) rate_secs=$2; shift 2 ;;
    --fast-secs) fast_secs=$2; shift 2 ;;
    --stream-chunks) stream_chunks=$2; shift 2 ;;
    --stream-secs) stream_secs=$2; shift 2 ;;
    --skip-feed) do_feed=0; shift ;;
    --skip-stream) do_stream=0; shift ;;
    --hour) do_hour=1; shift ;;
    --together) together=1; shift ;;
    --with-log) with_log=1; shift ;;
    -h | --help) sed -n '2,36p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
if [ "$with_log" = 1 ]; then
    peer=cmd
    peer_name=BLE_VARLO
fi
if [ "$peer" = cmd ] && [ -z "$peer_name" ] && [ "$do_feed" = 1 ]; then
    echo "--peer-cmd needs --peer-name (a regular expression for its window title)" >&2
    exit 2
fi

# What the runs need from Debian, installed when missing as ./run.sh and ./test.sh do.
. scripts/deps.sh
bench_packages=(xvfb xauth xdotool imagemagick python3)
case $peer in hex | plain) bench_packages+=(cutecom) ;; esac
ensure_packages "${bench_packages[@]}"

peer_bench=${PEER_BENCH:-../shared/peer-bench}
# The console is built in src/app/ of the build tree; older trees put it at the top.
console=$build/src/app/mesh-console
[ -x "$console" ] || console=$build/mesh-console
console=$(realpath "$console")
simulator=$(realpath "$build/src/sim/mesh-module-sim")
for program in "$console" "$simulator"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done
if [ "$do_feed" = 1 ] && [ ! -f "$peer_bench/console_load.py" ]; then
    echo "no peer-bench driver in $peer_bench (set PEER_BENCH)" >&2
    exit 1
fi

stamp=$(date +%Y%m%d-%H%M%S)
out=bench/out/perf-$stamp
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # Only these: a plain wait would also wait for the tee below, which waits for this script.
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
. scripts/xvfb.sh
session_log=$work/session.log
if [ "$with_log" = 1 ]; then
    peer_cmd="$console --log $session_log {PTY}"
fi
exec > >(tee "$out/summary.txt") 2>&1

echo "date: $(date -Is)"
echo "machine: $(nproc) cores, $(sed -n 's/^PRETTY_NAME="\(.*\)"/\1/p' /etc/os-release), Qt $(qmake -query QT_VERSION 2>/dev/null || echo '?')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "console: $console"

# --- feed: the peer-bench driver, console and peer in turn ----------------------------------------
if [ "$do_feed" = 1 ]; then
    export PERFPROBE=$out/perfprobe
    phases=(--rate-secs "$rate_secs" --fast-secs "$fast_secs")
    # One retry: a GUI program now and then fails to come up under a fresh Xvfb.
    drive() {
        local name=$1
        shift
        "$@" >"$out/$name.out" 2>&1 && return
        mv "$out/$name.out" "$out/$name.failed.out"
        echo "  the driver reported a failure (see $out/$name.failed.out), once more"
        "$@" >"$out/$name.out" 2>&1 || echo "  failed again, see $out/$name.out"
    }
    # Side by side, each driver gets an X server of its own.
    console_display=()
    peer_display=()
    if [ "$together" = 1 ]; then
        # One launch each, so that both reach their line-rate phases at about the same time.
        phases+=(--startups 1)
        start_xvfb "$work/display-console"
        pids+=("$xvfb_pid")
        console_display=(--display "$display")
        start_xvfb "$work/display-peer"
        pids+=("$xvfb_pid")
        peer_display=(--display "$display")
    fi
    run_console() {
        drive "console-$run" python3 "$peer_bench/console_load.py" --cmd "$console {PTY}" \
            --name 'BLE_VARLO' "${phases[@]}" "${console_display[@]}" \
            --log "$out/console-$run.log" --json "$out/console-$run.json"
    }
    run_peer() {
        case $peer in
        none) ;;
        hex | plain)
            drive "peer-$run" bash "$peer_bench/cutecom_load.sh" "$peer" "${phases[@]}" \
                "${peer_display[@]}" --json "$out/peer-$run.json"
            ;;
        cmd)
            drive "peer-$run" python3 "$peer_bench/console_load.py" --cmd "$peer_cmd" \
                --name "$peer_name" "${phases[@]}" "${peer_display[@]}" \
                --log "$out/peer-$run.log" --json "$out/peer-$run.json"
            # A flat-out run writes gigabytes of log.
            rm -f "$session_log"
            ;;
        esac
    }
    peer_label=$peer
    [ "$peer" = cmd ] && peer_label=$peer_cmd
    [ "$with_log" = 1 ] && peer_label="mesh-console --log"
    [ "$peer" = hex ] || [ "$peer" = plain ] && peer_label="cutecom $peer"
    for run in $(seq "$runs"); do
        if [ "$together" = 1 ]; then
            echo "feed run $run/$runs: mesh-console and $peer_label together (load $(cut -d' ' -f1 /proc/loadavg))"
            run_console &
            console_driver=$!
            run_peer
            wait "$console_driver" || true
        else
            echo "feed run $run/$runs: mesh-console (load $(cut -d' ' -f1 /proc/loadavg))"
            run_console
            [ "$peer" = none ] || echo "feed run $run/$runs: $peer_label (load $(cut -d' ' -f1 /proc/loadavg))"
            run_peer
        fi
    done
    TOGETHER=$together python3 - "$out" "$runs" "$peer_label" <<'EOF'
import json, os, statistics, sys
out, runs, peer = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def load(prefix):
    results = []
    for run in range(1, runs + 1):
        path = os.path.join(out, f'{prefix}-{run}.json')
        if os.path.exists(path):
            with open(path) as f:
                results.append(json.load(f))
    return results

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None

def figures(results):
    # startup: the median over every launch of every run
    starts = [s['to_mapped_s'] for r in results for s in r.get('startup', [])]
    get = lambda phase, key: [r.get(phase, {}).get(key) for r in results]
    return {
        'start to window shown, s': (median(starts), min(starts, default=None), max(starts, default=None)),
        'idle CPU %': median(get('idle', 'console_cpu_pct')),
        'line rate CPU %': median(get('rate', 'console_cpu_pct')),
        'line rate CPU s': median(get('rate', 'console_cpu_s')),
        'line rate RSS end, MB': median(get('rate', 'rss_mb_end')),
        'line rate RSS growth, MB/min': median(
            [(r['rate']['rss_mb_end'] - r['rate']['rss_mb_start']) * 60 / r['rate']['secs']
             for r in results if r.get('rate', {}).get('rss_mb_end') is not None]),
        'flat out drained, MB/s': median([r.get('fast', {}).get('throughput_Bps', 0) / 1e6 for r in results]),
        'flat out CPU %': median(get('fast', 'console_cpu_pct')),
        'flat out RSS max, MB': median(get('fast', 'rss_mb_max')),
    }

console, peers = figures(load('console')), figures(load('peer'))
print()
together = os.environ.get('TOGETHER') == '1'
print(f'feed: medians of {runs} runs{", console and peer side by side" if together else ", one after the other"} '
      f'(startup: median [min-max] of every launch)')
print(f'{"":34s} {"mesh-console":>16s} {peer:>16s} {"ratio":>8s}')
for key, value in console.items():
    other = peers.get(key)
    if isinstance(value, tuple):
        text = lambda v: '-' if v[0] is None else f'{v[0]:.3f} [{v[1]:.2f}-{v[2]:.2f}]'
        ratio = value[0] / other[0] if other and other[0] and value[0] else None
        print(f'{key:34s} {text(value):>16s} {text(other) if other else "-":>16s} '
              f'{"" if ratio is None else f"{ratio:.2f}":>8s}')
        continue
    ratio = value / other if other and value is not None else None
    fmt = lambda v: '-' if v is None else f'{v:.2f}'
    print(f'{key:34s} {fmt(value):>16s} {fmt(other):>16s} {"" if ratio is None else f"{ratio:.2f}":>8s}')
EOF
fi

# --- stream: the simulated module flat out ---------------------------------------------------------
stream_display() {
    start_xvfb "$work/display-stream"
    pids+=("$xvfb_pid")
    export DISPLAY=$display
}

cpu_seconds() { awk -v tck="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / tck }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
written_bytes() { awk '/^wchar:/ { print $2 }' "/proc/$1/io"; }

# Runs COMMAND (with {PTY}) on a fresh flat-out stream of CHUNK-byte chunks for stream_secs, or
# until BYTES have gone out when given, and prints: CPU seconds, CPU %, RSS max MB, drained MB/s,
# RSS MB at the end.
stream_once() {
    local command=$1 chunk=$2 byte_limit=${3:-0} sim_pid reader_pid pty
    "$simulator" --stream max --chunk "$chunk" >"$work/sim.out" 2>"$work/sim.log" &
    sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 100); do
        [ -s "$work/sim.out" ] && break
        sleep 0.1
    done
    pty=$(head -n1 "$work/sim.out")
    # shellcheck disable=SC2086 # the command is split into words on purpose
    ${command//\{PTY\}/$pty} >"$work/reader.log" 2>&1 &
    reader_pid=$!
    pids+=("$reader_pid")
    # The console opens its port half a second after start; give it time to settle.
    sleep 3
    local cpu0 bytes0 t0 rss_max=0 rss
    cpu0=$(cpu_seconds "$reader_pid")
    bytes0=$(written_bytes "$sim_pid")
    t0=$(date +%s.%N)
    local end=$((SECONDS + stream_secs))
    while kill -0 "$reader_pid" 2>/dev/null; do
        if [ "$byte_limit" -gt 0 ]; then
            [ $(($(written_bytes "$sim_pid") - bytes0)) -ge "$byte_limit" ] && break
        else
            [ $SECONDS -ge $end ] && break
        fi
        rss=$(rss_mb "$reader_pid")
        rss_max=$(awk -v a="$rss_max" -v b="$rss" 'BEGIN { print (b > a ? b : a) }')
        sleep 0.5
    done
    local cpu1 bytes1 t1 rss_end
    cpu1=$(cpu_seconds "$reader_pid")
    bytes1=$(written_bytes "$sim_pid")
    t1=$(date +%s.%N)
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    # What stays resident once the traffic is over.
    sleep 2
    rss_end=$(rss_mb "$reader_pid")
    kill "$reader_pid" 2>/dev/null || true
    wait "$reader_pid" 2>/dev/null || true
    awk -v c0="$cpu0" -v c1="$cpu1" -v b0="$bytes0" -v b1="$bytes1" -v t0="$t0" -v t1="$t1" \
        -v rss="$rss_max" -v rss_end="$rss_end" 'BEGIN {
            s = t1 - t0
            printf "%.2f %.1f %.1f %.2f %.1f\n", c1 - c0, 100 * (c1 - c0) / s, rss, (b1 - b0) / s / 1e6, rss_end
        }'
}

if [ "$do_stream" = 1 ]; then
    stream_display
    echo
    echo "stream: mesh-module-sim --stream max, ${stream_secs} s per run, medians of $runs runs"
    printf '%-14s %-8s %10s %8s %12s %12s %12s\n' reader chunk 'CPU s' 'CPU %' 'RSS max MB' \
        'drained MB/s' 'RSS end MB'
    readers=("mesh-console|$console {PTY}")
    if [ "$with_log" = 1 ]; then
        readers+=("console+log|$peer_cmd")
    elif [ "$peer" = cmd ]; then
        readers+=("peer|$peer_cmd")
    fi
    for chunk in ${stream_chunks//,/ }; do
        for reader in "${readers[@]}"; do
            name=${reader%%|*}
            command=${reader#*|}
            : >"$work/stream-rows"
            for run in $(seq "$runs"); do
                stream_once "$command" "$chunk" >>"$work/stream-rows"
                rm -f "$session_log"
            done
            cp "$work/stream-rows" "$out/stream-$name-$chunk.txt"
            python3 - "$name" "$chunk" "$work/stream-rows" <<'EOF'
import statistics, sys
name, chunk, path = sys.argv[1:4]
rows = [[float(x) for x in line.split()] for line in open(path) if line.strip()]
med = [statistics.median(column) for column in zip(*rows)] if rows else [0] * 5
print(f'{name:14s} {chunk:8s} {med[0]:10.2f} {med[1]:8.1f} {med[2]:12.1f} {med[3]:12.2f} '
      f'{med[4]:12.1f}')
EOF
        done
    done
fi
if [ "$do_hour" = 1 ]; then
    [ "$do_stream" = 1 ] || stream_display
    echo
    echo "hour: 41 472 000 bytes (60 min at 11 520 B/s) in 20-byte chunks, as fast as the console takes them"
    printf '%-14s %10s %8s %12s %12s %12s\n' reader 'CPU s' 'CPU %' 'RSS max MB' 'drained MB/s' \
        'RSS end MB'
    read -r cpu pct rss drained rss_end < <(stream_once "$console {PTY}" 20 41472000)
    printf '%-14s %10s %8s %12s %12s %12s\n' mesh-console "$cpu" "$pct" "$rss" "$drained" "$rss_end" |
        tee "$out/hour.txt"
fi
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); results in $out"
