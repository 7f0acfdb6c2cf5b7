#!/usr/bin/env bash
# Presses in quick succession on the real window, as a user clicks along a
# line of text: X reports the second of two presses 150 ms apart as a double
# click, and three as a triple click. Every one paints its block.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

board=851x543+13+18 # the board inside the client area
convert -size 851x543 xc:gray50 -seed 7 +noise Random -depth 8 "PNG24:$work/noise.png"
launch "$BRIMLOW" "$work/noise.png"
app=$started
id=$(wait_window) || fail "no window"
sleep 1
import -window "$id" -crop "$board" +repage "$work/before.png"

press() { xdotool mousemove --window "$id" $((13 + $1)) $((18 + $2)) click 1; }
# Two presses 150 ms apart, 3 pixels apart; then three.
press 100 100; sleep 0.15; press 103 103
sleep 1
press 400 200; sleep 0.15; press 403 203; sleep 0.15; press 406 206

"$APPLY_BRUSH" "$work/before.png" "$work/expected.png" 100 100 103 103 400 200 403 203 406 206 ||
    fail "apply_brush failed"
for i in $(seq 50); do # until the repaint has reached the screen
    import -window "$id" -crop "$board" +repage "$work/after.png"
    # The hint lies over the board's foot: compare above it.
    n=$(compare -metric AE "$work/after.png[851x500+0+0]" "$work/expected.png[851x500+0+0]" null: 2>&1 || true)
    [ "$n" = 0 ] && break
    sleep 0.1
done
[ "$n" = 0 ] || fail "$n pixels differ from five presses of the brush"
close_window "$id" "$app"
echo "PASS: quick presses"
