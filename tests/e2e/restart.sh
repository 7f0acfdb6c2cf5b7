#!/usr/bin/env bash
# Restart from a folder whose name has spaces: the window vanishes, a new
# process with a new window appears, the old one exits 0, and each start
# opens the home page once (through a fake xdg-open that only logs).
. "$(dirname "$0")/lib.sh"
start_display
install_fake_browser

mkdir -p "$work/my programs"
cp "$BRIMLOW" "$work/my programs/brimlow"
launch "$work/my programs/brimlow"
old=$started
first=$(wait_window) || fail "no window"
for i in $(seq 50); do [ "$(wc -l <"$work/opened")" -ge 1 ] && break; sleep 0.1; done
[ "$(grep -c '^http://.*\.example$' "$work/opened")" = 1 ] || fail "start opened: $(cat "$work/opened")"

xdotool mousemove --window "$first" 290 635 click 1 # 重启本软件
wait_no_window || fail "the window did not vanish"
second=$(wait_window "$old") || fail "no new window"
new=$(xdotool getwindowpid "$second")
pids+=("$new")
[ "$new" != "$old" ] || fail "the same process came back"
wait_exit "$old"
[ "$exit_code" = 0 ] || fail "old instance exit code $exit_code"

for i in $(seq 50); do [ "$(wc -l <"$work/opened")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c '^http://.*\.example$' "$work/opened")" = 2 ] || fail "opened: $(cat "$work/opened")"
[ "$(sort -u "$work/opened" | wc -l)" = 1 ] || fail "not the same home page: $(cat "$work/opened")"

close_window "$second" "$new" # not our child: its exit code is not ours to read
echo "PASS: restart"
