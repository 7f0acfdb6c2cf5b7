#!/usr/bin/env bash
# Painting as people paint, on the real window: a stroke across a line of
# text, zoom to fit and back, a press at 50 %, and 保存整张图片 equal to the
# brush's reference (the stroke is the presses at each of its blocks).
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

# 1920 x 1200: at 50 % still larger than the board, so no margin centres it.
convert -size 1920x1200 gradient:navy-gold -depth 8 -fill black -pointsize 28 \
    -annotate +640+478 '13800005678 zhang.san@example.com' "PNG24:$work/picture.png"
launch "$BRIMLOW" "$work/picture.png"
id=$(wait_window) || fail "no window"
sleep 1

# On the board, (13, 18) into the client area; at 100 % its view starts at
# the centre: canvas (534, 328) at the board's corner.
at() { xdotool mousemove --window "$id" $((13 + $1)) $((18 + $2)); }
at 100 140
xdotool mousedown 1
for x in 130 180 260 390 420; do at "$x" 141; sleep 0.05; done
xdotool mouseup 1
sleep 0.3

xdotool key ctrl+0
sleep 0.3
xdotool key ctrl+1
sleep 0.3
xdotool key ctrl+minus
sleep 0.2
xdotool key ctrl+minus # 50 %
sleep 0.3
at 200 400
xdotool click 1
sleep 0.3

xdotool key ctrl+shift+s
wait_dialog "$id"
save_as "$work/whole.png"
identify -format '%w x %h' "$work/whole.png" | grep -qx '1920 x 1200' || fail "not 1920 x 1200"

# The stroke: canvas (634, 468) to (954, 469), a block every 5 pixels across.
stroke=()
for x in $(seq 634 5 954); do stroke+=("$x" 468); done
# The press at 50 %: the view, zoomed twice about the board's centre
# (425.5, 271.5) from canvas (534, 328) at its corner, has canvas (108, 56)
# there, so board (200, 400) is canvas (2 * 254, 2 * 428).
"$APPLY_BRUSH" "$work/picture.png" "$work/expected.png" "${stroke[@]}" 508 856 ||
    fail "no reference"
differing=$(compare -metric AE "$work/whole.png" "$work/expected.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "$differing pixels differ from the reference"
echo "PASS: a stroke, zoom and a press at 50 %"
