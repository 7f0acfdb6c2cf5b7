#!/usr/bin/env bash
# The design is never lost to what happens around it: a restart into a
# program that exits at once (an update gone wrong) brings the window back,
# and a close request while a slow picture decodes ends the program at once.
. "$(dirname "$0")/lib.sh"
: "${WRITE_SLOW_JPEG:?WRITE_SLOW_JPEG must name the slow JPEG writer}"
start_display
install_fake_browser

# Restart after the program file was replaced by one that exits 127.
mkdir -p "$work/app"
cp "$BRIMLOW" "$work/app/brimlow"
launch "$work/app/brimlow"
app=$started
id=$(wait_window) || fail "no window"
rm "$work/app/brimlow"
printf '#!/bin/sh\nexit 127\n' >"$work/app/brimlow"
chmod +x "$work/app/brimlow"
xdotool mousemove --window "$id" 290 635 click 1 # 重启本软件
wait_no_window || fail "the window did not vanish"
back=$(wait_window) || fail "the window did not come back"
[ "$(xdotool getwindowpid "$back")" = "$app" ] || fail "another process showed the window"
kill -0 "$app" || fail "the instance ended"
close_window "$back" "$app"
[ "$exit_code" = 0 ] || fail "exit code $exit_code after the failed restart"

# A close request while a slow picture decodes.
"$WRITE_SLOW_JPEG" "$work/slow.jpg"
launch "$BRIMLOW"
app=$started
id=$(wait_window) || fail "no window"
sleep 0.5
choose_from_picture_menu "$id" "$app" 1
for i in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" != "$id" ] && break
    sleep 0.1
done
sleep 0.5
xdotool type --delay 10 "$work/slow.jpg"
xdotool key Return
sleep 0.5 # the decode is under way; it takes seconds
kill -0 "$app" || fail "the program ended"
start=$(date +%s%N)
wmctrl -i -c "$id"
for i in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.02
done
elapsed=$((($(date +%s%N) - start) / 1000000))
kill -0 "$app" 2>/dev/null && fail "still running ${elapsed} ms after the close request"
[ "$elapsed" -lt 1000 ] || fail "took ${elapsed} ms to close"
exit_code=0
wait "$app" || exit_code=$?
[ "$exit_code" = 0 ] || fail "exit code $exit_code after closing during the decode"
echo "PASS: keeps the design (closed ${elapsed} ms after the request)"
