#!/usr/bin/env bash
# A 1920 x 1080 picture on the real window: the wheel and a middle-button
# drag reach its four corners, a press in each paints there, and 保存整张图片
# writes the whole picture, equal to the brush's reference.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

convert -size 1920x1080 gradient:red-blue -depth 8 "PNG24:$work/screenshot.png"
launch "$BRIMLOW" "$work/screenshot.png"
id=$(wait_window) || fail "no window"
sleep 1

# On the board, (13, 18) into the client area; its view starts at the centre.
at() { xdotool mousemove --window "$id" $((13 + $1)) $((18 + $2)); }
wheel() { # BUTTON TIMES [MODIFIER]
    local i
    [ -n "${3:-}" ] && xdotool keydown "$3"
    for i in $(seq "$2"); do xdotool click "$1"; done
    [ -n "${3:-}" ] && xdotool keyup "$3"
    sleep 0.3
}
drag_by() { # DX: the picture follows the pointer
    local from=25 step
    [ "$1" -lt 0 ] && from=825
    at "$from" 300
    xdotool mousedown 2
    for step in 1 2 3 4 5 6 7 8; do at $((from + $1 * step / 8)) 300; sleep 0.02; done
    xdotool mouseup 2
    sleep 0.3
}
press() { at "$1" "$2"; xdotool click 1; sleep 0.3; }

at 425 300
wheel 4 30          # up to the top
wheel 4 30 shift    # and to the left
press 20 20         # canvas (20, 20)
drag_by -800
drag_by -800        # to the right edge: the view's left is 1920 - 851
press 800 20        # canvas (1869, 20)
wheel 5 30          # down to the bottom: the view's top is 1080 - 543
press 800 480       # canvas (1869, 1017)
drag_by 800
drag_by 800         # back to the left edge
press 20 480        # canvas (20, 1017)

xdotool key ctrl+shift+s
wait_dialog "$id"
save_as "$work/whole.png"
identify -format '%w x %h' "$work/whole.png" | grep -qx '1920 x 1080' || fail "not 1920 x 1080"
"$APPLY_BRUSH" "$work/screenshot.png" "$work/expected.png" 20 20 1869 20 1869 1017 20 1017 ||
    fail "no reference"
differing=$(compare -metric AE "$work/whole.png" "$work/expected.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "$differing pixels differ from the reference"
echo "PASS: whole picture"
