#!/usr/bin/env bash
# The real window: exact title, fixed 879 x 752 client area, none of the
# engines loaded into its process, closed by the window manager's close
# request with exit code 0.
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

launch "$BRIMLOW"
app=$started
id=$(wait_window) || fail "no window titled $title"

[ "$(client_size "$id")" = 879x752 ] || fail "client area is $(client_size "$id")"
hints=$(xprop -id "$id" WM_NORMAL_HINTS)
grep -q 'minimum size: 879 by 752' <<<"$hints" || fail "no fixed minimum: $hints"
grep -q 'maximum size: 879 by 752' <<<"$hints" || fail "no fixed maximum: $hints"
xdotool windowsize "$id" 1000 900
sleep 0.5
[ "$(client_size "$id")" = 879x752 ] || fail "resized to $(client_size "$id")"

screenshot "${SCREENSHOT_DIR:-$work}/window.png"

# Text recognition, codes and HEIF run in a helper or load when first used:
# the window's process has none of them.
loaded=$(grep -oE '[^/ ]*(tesseract|lept|zbar|heif|opencv|phonenumber)[^/ ]*$' "/proc/$app/maps" | sort -u || true)
[ -z "$loaded" ] || fail "the window's process has loaded $loaded"

# What the title bar's close box does: the window manager asks the window to close.
close_window "$id" "$app"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
echo "PASS: window"
