#!/usr/bin/env bash
# A left press on the real window changes the board's screenshot exactly
# where the default 25 x 25 block lies.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

launch "$BRIMLOW"
id=$(wait_window) || fail "no window"
sleep 0.5
board=851x543+13+18 # the board inside the client area
import -window "$id" -crop "$board" +repage "$work/before.png"
xdotool mousemove --window "$id" $((13 + 300)) $((18 + 200)) click 1
for i in $(seq 50); do # until the repaint has reached the screen
    import -window "$id" -crop "$board" +repage "$work/after.png"
    changed=$(convert "$work/before.png" "$work/after.png" -compose difference -composite \
        -threshold 0 -format '%@' info:)
    [ "$changed" = 25x25+300+200 ] && break
    sleep 0.1
done
[ "$changed" = 25x25+300+200 ] || fail "changed region is $changed, not 25x25+300+200"
echo "PASS: brush"
