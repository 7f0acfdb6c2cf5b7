#!/usr/bin/env bash
# The habits people bring, on the real window: press, Ctrl+Z, Ctrl+Shift+Z;
# 清除图片 then Ctrl+Z; Ctrl+C read back with xclip, the picture alone; a PNG put on the
# clipboard with xclip and pasted with Ctrl+V; a start with a file argument,
# one named in bytes that are no UTF-8 too.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

board=851x518+13+18 # the board inside the client area, above the hint label
# How many pixels differ between two pictures of the board, above the hint label.
differs() {
    convert "$1" -crop 851x518+0+0 +repage "$work/a.png"
    convert "$2" -crop 851x518+0+0 +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}
# Waits until the board's screenshot matches a picture ("same") or not ("other").
wait_board() {
    local want=$1 picture=$2 i n
    for i in $(seq 50); do
        import -window "$id" -crop "$board" +repage "$work/now.png"
        n=$(differs "$work/now.png" "$picture")
        { [ "$want" = same ] && [ "$n" = 0 ]; } && return 0
        { [ "$want" = other ] && [ "$n" != 0 ]; } && return 0
        sleep 0.1
    done
    return 1
}
shot() { import -window "$id" -crop "$board" +repage "$1"; }

launch "$BRIMLOW"
app=$started
id=$(wait_window) || fail "no window"
sleep 0.5
shot "$work/start.png"

# Press, undo, redo.
xdotool mousemove --window "$id" $((13 + 300)) $((18 + 200)) click 1
wait_board other "$work/start.png" || fail "the press painted nothing"
shot "$work/pressed.png"
xdotool key ctrl+z
wait_board same "$work/start.png" || fail "Ctrl+Z did not undo the press"
xdotool key ctrl+shift+z
wait_board same "$work/pressed.png" || fail "Ctrl+Shift+Z did not redo the press"

# 清除图片, then undo.
choose_from_picture_menu "$id" "$app" 2
convert -size 851x518 xc:white "$work/white.png"
wait_board same "$work/white.png" || fail "清除图片 did not clear"
xdotool key ctrl+z
wait_board same "$work/pressed.png" || fail "Ctrl+Z did not bring the design back"

# Copy: the clipboard holds exactly the picture, the press on it, without
# the board's margin around it.
xdotool key ctrl+c
sleep 0.3
xclip -selection clipboard -t image/png -o >"$work/copied.png" || fail "nothing on the clipboard"
identify -format '%w x %h' "$work/copied.png" | grep -qx '440 x 350' || fail "copied picture is not the sample's 440 x 350"
convert "$work/pressed.png" -crop 440x350+205+96 +repage "$work/pressed-picture.png"
[ "$(compare -metric AE "$work/copied.png" "$work/pressed-picture.png" null: 2>&1 || true)" = 0 ] ||
    fail "the copied picture differs from the board's picture"

# Paste a PNG put on the clipboard by another program.
convert -size 201x123 gradient:red-blue -depth 8 "PNG24:$work/pasted.png"
convert -size 851x543 xc:white "$work/pasted.png" -geometry +325+210 -composite "$work/expected.png"
xclip -selection clipboard -t image/png -i "$work/pasted.png"
sleep 0.3
xdotool key ctrl+v
wait_board same "$work/expected.png" || fail "Ctrl+V did not show the pasted picture"
close_window "$id" "$app"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"

# Starts with the file as its argument: the picture it shows is the pasted one.
start_with() {
    launch "$BRIMLOW" "$1"
    app=$started
    id=$(wait_window) || fail "no window with $2"
    wait_board same "$work/expected.png" || fail "$2 was not shown"
    close_window "$id" "$app"
    [ "$exit_code" = 0 ] || fail "exit code $exit_code"
}
start_with "$work/pasted.png" "a file argument"
# A file argument whose name is no UTF-8, as names from GBK archives are.
gbk="$work/$(printf 'bad\xff\xfe.png')"
cp "$work/pasted.png" "$gbk"
start_with "$gbk" "a GBK-named file argument"
echo "PASS: habits"
