# Shared set-up of the end-to-end tests: a private X server with a window
# manager, a fake xdg-open that only logs, and clean-up of what we started.
# Sourced by each test; BRIMLOW is the program under test.
set -euo pipefail

: "${BRIMLOW:?BRIMLOW must name the brimlow binary}"
work=$(mktemp -d)
pids=()
display_pids=()

# Ends the given processes of ours and waits for each.
end_and_wait() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "$@"; do
        wait "$pid" 2>/dev/null || true
    done
}

cleanup() {
    end_and_wait "${pids[@]}"
    # Our children must be gone before the next test starts its own X server.
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on a free display and openbox on it. A server or window
# manager that does not come up is started again, twice at most, with the
# reason in the test's log: a busy machine should not fail a test of ours.
start_display() {
    local attempt
    for attempt in 1 2 3; do
        try_display && return 0
        echo "start_display: attempt $attempt: $display_error" >&2
        stop_display
    done
    fail "no display: $display_error"
}

try_display() {
    local i
    : >"$work/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    display_pids=($!)
    for i in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "${display_pids[0]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        display_error="Xvfb did not start: $(cat "$work/xvfb.log")"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$work/display")"
    if ! xdpyinfo >/dev/null 2>&1; then
        display_error="Xvfb on $DISPLAY does not answer$(kill -0 "${display_pids[0]}" 2>/dev/null || echo ' (it has ended)'): $(cat "$work/xvfb.log")"
        return 1
    fi
    openbox >"$work/openbox.log" 2>&1 &
    display_pids+=($!)
    for i in $(seq 100); do
        wmctrl -m >/dev/null 2>&1 && return 0
        kill -0 "${display_pids[1]}" 2>/dev/null || break
        sleep 0.1
    done
    wmctrl -m >/dev/null 2>&1 && return 0
    display_error="openbox did not start on $DISPLAY: $(cat "$work/openbox.log" "$work/xvfb.log")"
    return 1
}

# Ends the display's processes and waits for them, so that a server still
# shutting down cannot remove the socket of the next one.
stop_display() {
    end_and_wait "${display_pids[@]}"
    display_pids=()
}

# A fake browser: xdg-open only appends its argument to $work/opened.
install_fake_browser() {
    mkdir -p "$work/fakebin"
    cat >"$work/fakebin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >> "$work/opened"
SH
    chmod +x "$work/fakebin/xdg-open"
    export PATH="$work/fakebin:$PATH"
    touch "$work/opened"
}

# Waits for a window other than the main one ($1) to take the focus: a dialog.
wait_dialog() {
    local i
    for i in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" != "$1" ] && return 0
        sleep 0.1
    done
    fail "no dialog came up"
}

# In the save dialog now up: types the path, confirms, and waits for the file.
save_as() {
    local i
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    for i in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "nothing was saved"
}

# Starts a program in the background; its pid goes to $started.
launch() {
    "$@" >>"$work/app.log" 2>&1 &
    started=$!
    pids+=("$started")
}

title='Brimlow——Quenlor团队软件'

# Waits for a mapped window with our exact title, of a process other than
# the one given (X may hand a new client the same window id). Prints its id.
wait_window() {
    local not_pid=${1:-} i id
    for i in $(seq 150); do
        for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
            if [ -z "$not_pid" ] || [ "$(xdotool getwindowpid "$id" 2>/dev/null)" != "$not_pid" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

# Waits up to 1 s until no mapped window has our title.
wait_no_window() {
    local i
    for i in $(seq 20); do
        [ -z "$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null)" ] && return 0
        sleep 0.05
    done
    return 1
}

# Waits up to 10 s for a child process to end; sets $exit_code.
wait_exit() {
    local pid=$1 i
    for i in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "process $pid did not end"
    exit_code=0
    wait "$pid" || exit_code=$?
}

# Asks the window manager to close a window, as its close box does, until the
# process is gone (a request that comes before openbox manages the window is
# dropped). Sets $exit_code when the process is our child.
close_window() {
    local id=$1 pid=$2 i
    for i in $(seq 10); do
        wmctrl -i -c "$id" 2>/dev/null || true
        for _ in $(seq 10); do
            kill -0 "$pid" 2>/dev/null || break 2
            sleep 0.1
        done
    done
    kill -0 "$pid" 2>/dev/null && fail "process $pid did not close"
    exit_code=0
    wait "$pid" 2>/dev/null || exit_code=$?
}

# Right press on the board of window $1 (of process $2), then picks the
# picture menu's item $3 (1: 更换图片, 2: 清除图片, 3: 自动打码).
choose_from_picture_menu() {
    local id=$1 app=$2 item=$3 i
    xdotool mousemove --window "$id" 113 118 click 3
    for i in $(seq 50); do # the menu is a window of its own
        [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -ge 2 ] && break
        sleep 0.1
    done
    sleep 0.2
    for i in $(seq "$item"); do xdotool key Down; done
    xdotool key Return
}

client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# Saves a screenshot of the whole screen for people to look at.
screenshot() {
    import -window root "$1"
}
