# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Sourced by every script that needs an X server of its own: the benchmark and soak scripts, the
# screenshot script and the whole-program test.
#
# start_xvfb FILE [SCREEN] [DPI] starts Xvfb on a free display, which the server picks itself and writes
# to FILE once it accepts clients, and sets its Xft.dpi to DPI as a desktop session does (Qt 6
# scales by that, Qt 5 by the screen). Sets xvfb_pid to its process (the caller stops it) and
# display to ":N". Returns non-zero, saying so, when no server is up within 10 s (and stops the one
# it started).
start_xvfb() {
    local file=$1 screen=${2:-1280x1024x24} dpi=${3:-96}
    # -noreset: by default the server resets when its last client leaves, and drops a client
    # that connects meanwhile (a probe with xdotool, then the program under test).
    Xvfb -displayfd 3 -screen 0 "$screen" -dpi "$dpi" -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$file" ] && break
        sleep 0.1
    done
    if [ ! -s "$file" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        echo "Xvfb did not start" >&2
        return 1
    fi
    display=:$(head -n1 "$file")
    DISPLAY=$display xrdb -nocpp -merge <<<"Xft.dpi: $dpi"
}
