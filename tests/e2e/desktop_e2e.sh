#!/usr/bin/env bash
# The real program on a real X server (Xvfb) with a status-area host (trayer), driven with
# xdotool as a person would. Screenshots of each step go to $2 for a look.
#   desktop_e2e.sh PATH/TO/tavrin SHOT-FOLDER PATH/TO/x11_grab_watch
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "desktop_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
grab_watch=$3
source "$(dirname "$0")/lib.sh"

# 1. First launch: the welcome, and both markers written before it.
run_tavrin &
app=$!
pids+=($app)
wait_for 15 alert_window || fail "no welcome"
shot 1-welcome
[ -e "$support/welcomed.txt" ] || fail "welcomed.txt missing"
[ -e "$support/login-registered.txt" ] || fail "login-registered.txt missing"
[ -e "$home/.config/autostart/tavrin.desktop" ] || fail "no autostart entry"
wait_for 10 tray_icon || fail "no status icon"
dismiss_alert

# 2. The hot key switches to single mode and the overlay confirms it, then goes.
xdotool key --clearmodifiers ctrl+super+a
wait_for 5 mode_is single || fail "the hot key did not switch to single mode"
wait_for 2 overlay_shown || fail "no overlay"
shot 2-hot-key-single
wait_for 4 no_overlay || fail "the overlay stayed"

# Holding the keys down (the X server repeats the press) is still one switch.
writes_of_mode() {  # each write replaces mode.txt: a new inode and time
  stat -c '%i %Y.%y' "$support/mode.txt" 2>/dev/null
}
seen=$work/mode-writes
writes_of_mode >"$seen"
xdotool keydown ctrl+super+a
for _ in $(seq 100); do writes_of_mode >>"$seen"; sleep 0.02; done
xdotool keyup a super ctrl
sleep 0.3
writes_of_mode >>"$seen"
switches=$(($(sort -u "$seen" | wc -l) - 1))
[ "$switches" -eq 1 ] || fail "holding the hot key for 2 s switched $switches times"
mode_is multi || fail "the held hot key did not switch back to batch mode"
wait_for 4 no_overlay || true
xdotool key --clearmodifiers ctrl+super+a
wait_for 5 mode_is single || fail "the hot key did not switch to single mode again"
wait_for 4 no_overlay || true

# The key follows the letter A of the keyboard layout, also when the layout changes. A press
# waits until Tavrin has grabbed the key at A's new place: one sent while it is still moving
# the grab goes to another window, as it would for a person that quick.
switch_layout() {  # LAYOUT
  # Emptied first: a ready line of the watch before would let the layout change before this
  # watch listens.
  : >"$work/grab"
  "$grab_watch" 20 >>"$work/grab" &
  local watch=$!
  pids+=($watch)
  wait_for 5 grep -qx ready "$work/grab" || fail "the grab watch did not start"
  setxkbmap "$1"
  wait "$watch" || fail "after setxkbmap $1, Tavrin grabbed no key or not A's: $(cat "$work/grab")"
}
switch_layout fr
xdotool key --clearmodifiers ctrl+super+a
wait_for 5 mode_is multi || fail "Ctrl+Super+A did nothing with a French keyboard layout"
wait_for 4 no_overlay || true
switch_layout us
xdotool key --clearmodifiers ctrl+super+a
wait_for 5 mode_is single || fail "Ctrl+Super+A did nothing back on the US layout"
wait_for 4 no_overlay || true

# 3. The icon's menu switches back to batch (its fourth item).
icon=$(tray_icon)
xdotool mousemove --window "$icon" 10 12 click 3
wait_for 5 menu_shown || fail "no menu"
shot 3-menu
xdotool key Down Down Down Down Return
wait_for 5 mode_is multi || fail "the menu did not switch to batch mode"
wait_for 2 overlay_shown || fail "no overlay after the menu switch"
shot 4-menu-batch
wait_for 4 no_overlay || true

# 4. A click in batch mode with no screenshots explains itself.
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 alert_window || fail "no alert after a click"
shot 5-no-screenshots
dismiss_alert

# 5. A second launch hands over to the first and exits; the first stays.
run_tavrin
kill -0 "$app" || fail "the first copy ended"
wait_for 5 alert_window || fail "the second launch did not reach the first copy"
dismiss_alert

# 6. Quit from the menu.
xdotool mousemove --window "$icon" 10 12 click 3
wait_for 5 menu_shown || fail "no menu"
xdotool key Up Return
wait_for 5 bash -c "! kill -0 $app" || fail "Quit did not end the program"
echo "1 passed, 0 failed"
