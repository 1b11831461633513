# Sourced by the benchmark scripts. start_xvfb FILE [SCREEN] starts an X server on a free display
# (Xvfb writes the display's number to FILE), adds its process to the array pids and sets display
# to ":N".
start_xvfb() {
    local file=$1 screen=${2:-1280x1024x24}
    exec 3>"$file"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$file" ] && break
        sleep 0.1
    done
    display=:$(head -n1 "$file")
}
