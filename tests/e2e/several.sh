#!/usr/bin/env bash
# Three pictures given to the real window at once: the question answered
# yes, each is covered and saved beside its original as NAME_打码, and the
# summary says so.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

for name in one two three; do
    "$DRAW_CHAT" "$work/$name.png" || fail "no chat picture"
done
cp "$work/one.png" "$work/one.before"
launch "$BRIMLOW" "$work/one.png" "$work/two.png" "$work/three.png"
app=$started
id=$(wait_window) || fail "no window"
wait_dialog "$id" # the question
sleep 0.5
screenshot "${SCREENSHOT_DIR:-$work}/several-question.png"
xdotool key alt+y
for i in $(seq 600); do
    [ -s "$work/one_打码.png" ] && [ -s "$work/two_打码.png" ] && [ -s "$work/three_打码.png" ] && break
    sleep 0.1
done
for name in one two three; do
    [ -s "$work/${name}_打码.png" ] || fail "no ${name}_打码.png"
done
wait_dialog "$id" # the summary
sleep 0.5
screenshot "${SCREENSHOT_DIR:-$work}/several-summary.png"
cmp -s "$work/one.png" "$work/one.before" || fail "the original changed"
zbarimg -q "$work/one_打码.png" >/dev/null 2>&1 && fail "a code still scans"
tesseract "$work/one_打码.png" - -l chi_sim+eng 2>/dev/null | tr -d ' -' | grep -q 13800005678 \
    && fail "a number can still be read"
echo "PASS: several pictures at once"
