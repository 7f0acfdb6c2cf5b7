#!/usr/bin/env bash
# The real picture menu and Qt file dialogs: change the picture by typing a
# path, paint, save to a typed path, and the file holds the board's pixels.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

# The board inside the client area, less its lowest rows under the hint label.
board=851x518+13+18
convert -size 201x123 gradient:red-blue "BMP3:$work/picture.bmp"
convert -size 851x543 xc:white "$work/picture.bmp" -geometry +325+210 -composite "$work/expected.png"

launch "$BRIMLOW"
app=$started
id=$(wait_window) || fail "no window"
sleep 0.5

# How many pixels differ between two pictures of the board, above the hint label.
differs() {
    convert "$1" -crop 851x518+0+0 +repage "$work/a.png"
    convert "$2" -crop 851x518+0+0 +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

# Waits until the board's screenshot matches a picture; keeps the last one.
wait_board() {
    local i
    for i in $(seq 50); do
        import -window "$id" -crop "$board" +repage "$2"
        [ "$(differs "$2" "$1")" = 0 ] && return 0
        sleep 0.1
    done
    return 1
}

# Right press on the board, first item of the menu, then type the path.
choose_from_picture_menu "$id" "$app" 1
wait_dialog "$id"
sleep 0.5
xdotool type --delay 10 "$work/picture.bmp"
xdotool key Return
wait_board "$work/expected.png" "$work/shown.png" || fail "the board does not show the picture"

# Paint a block, then save with the button and a typed path.
xdotool mousemove --window "$id" $((13 + 330)) $((18 + 215)) click 1
sleep 0.3
xdotool mousemove --window "$id" 290 598 click 1
wait_dialog "$id"
save_as "$work/design.png"
sleep 0.3
import -window "$id" -crop "$board" +repage "$work/painted.png"
[ "$(differs "$work/painted.png" "$work/shown.png")" != 0 ] || fail "the press painted nothing"
[ "$(differs "$work/design.png" "$work/painted.png")" = 0 ] || fail "the saved file differs from the board"
identify -format '%w x %h' "$work/design.png" | grep -qx '851 x 543' || fail "saved file is not 851 x 543"
echo "PASS: menu and save"
