#!/usr/bin/env bash
# The whole program's peak memory during 自动打码, the window and its helper
# together, against the tesseract command line's on the same picture: the
# real window under Xvfb, 自动打码 chosen from the picture menu, each
# process's own high-water mark (VmHWM) added up, which is at least the peak
# of the two together.
# Usage: bench/window_memory.sh BRIMLOW PICTURE...
set -euo pipefail
BRIMLOW=$1
shift
. "$(dirname "$0")/../tests/e2e/lib.sh"
start_display

# The high-water mark of a process, in KiB, or nothing once it has gone.
high_water() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true
}

printf 'peak resident memory (KiB): picture|window|helper|together|tesseract\n'
worst=0
for picture in "$@"; do
    launch "$BRIMLOW" "$picture"
    app=$started
    id=$(wait_window) || fail "no window for $picture"
    sleep 1
    # The picture menu from the middle of the board, which any picture covers:
    # its third item, 自动打码; again while no helper has started.
    helper=
    for _ in 1 2 3 4 5; do
        xdotool mousemove --window "$id" 433 291 click 3
        sleep 0.5
        xdotool key Down Down Down Return
        for _ in $(seq 100); do
            helper=$(pgrep -P "$app" -x brimlow-redact || true)
            [ -n "$helper" ] && break 2
            sleep 0.01
        done
        xdotool key Escape
    done
    [ -n "$helper" ] || fail "自动打码 did not start for $picture"
    helper_peak=0
    while peak=$(high_water "$helper") && [ -n "$peak" ]; do
        [ "$peak" -gt "$helper_peak" ] && helper_peak=$peak
        sleep 0.01
    done
    window_peak=$(high_water "$app")
    end_and_wait "$app"
    /usr/bin/time -f '%M' -o "$work/time" tesseract "$picture" - -l chi_sim+eng >/dev/null 2>&1 || true
    command_peak=$(tail -n1 "$work/time")
    together=$((window_peak + helper_peak))
    printf 'peak %s|%d|%d|%d|%d\n' "$(basename "$picture")" "$window_peak" "$helper_peak" "$together" "$command_peak"
    worst=$(awk -v a="$together" -v b="$command_peak" -v w="$worst" 'BEGIN { r = a / b; print (r > w ? r : w) }')
done
printf '  the window and its helper together / the command line, the worst picture  %5.2f  (goal <= 2)\n' "$worst"
