#!/usr/bin/env bash
# 自动打码 on the real window: a drawn desktop chat with a QR code beside it,
# the command from the picture menu, the whole picture saved; zbar reads no
# code and Tesseract none of the covered numbers back from the file.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

# Read as well as Tesseract can: in grey, which coloured bubbles would hide.
read_text() {
    convert "$1" -colorspace Gray "$work/grey.png"
    tesseract "$work/grey.png" - -l chi_sim+eng 2>/dev/null | tr -d ' -'
}

numbers="13800005678 15912345678 482913 13912345678"
"$DRAW_CHAT" "$work/drawn.png" || fail "no chat picture"
qrencode -s 8 -o "$work/qr.png" "https://pay.example/0123456789"
convert "$work/drawn.png" "$work/qr.png" -geometry +1500+600 -composite "$work/chat.png"
zbarimg -q "$work/chat.png" >/dev/null || fail "the QR code does not scan to begin with"
before=$(read_text "$work/chat.png")
for number in $numbers; do
    grep -q "$number" <<<"$before" || fail "$number is not readable to begin with"
done
launch "$BRIMLOW" "$work/chat.png"
app=$started
id=$(wait_window) || fail "no window"
sleep 1

choose_from_picture_menu "$id" "$app" 3 # below the separator: 自动打码
wait_dialog "$id"                        # its summary
sleep 0.5
screenshot "${SCREENSHOT_DIR:-$work}/redacted.png"
xdotool key Return
sleep 0.5
xdotool key ctrl+shift+s
wait_dialog "$id"
save_as "$work/covered.png"
zbarimg -q "$work/covered.png" >/dev/null && fail "the QR code still scans"
read_back=$(read_text "$work/covered.png")
for number in $numbers; do
    grep -q "$number" <<<"$read_back" && fail "$number can still be read"
done
grep -q 明天见 <<<"$read_back" || fail "the rest of the chat is gone"
echo "PASS: 自动打码"
