#!/usr/bin/env bash
# Runs test_clipboard on a private X server: pasting from owners that are
# slow, hung or huge, over the program's own connection to X.
. "$(dirname "$0")/lib.sh"
start_display
: "${TEST_CLIPBOARD:?TEST_CLIPBOARD must name the test}"
QT_QPA_PLATFORM=xcb "$TEST_CLIPBOARD"
