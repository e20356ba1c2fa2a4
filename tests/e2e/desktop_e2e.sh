#!/usr/bin/env bash
# The real program on a real X server (Xvfb) with a status-area host (trayer), driven with
# xdotool as a person would. Screenshots of each step go to $2 for a look.
#   desktop_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "desktop_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  import -window root "$shots/failure.png" 2>/dev/null || true
  exit 1
}
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
shot() { import -window root "$shots/$1.png"; }

# A display of our own.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
read -r -t 10 number <&3 || fail "Xvfb did not start"
pids+=($(pgrep -n -f "Xvfb -displayfd"))
export DISPLAY=:$number
trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
  --SetDockType true --transparent false --tint 0x333333 >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --onlyvisible --name '^panel$' || fail "no status-area host"

home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
support=$home/.local/share/Pelmora
run_tavrin() {
  env -i HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS=disabled: ${E2E_WRAP:-} "$tavrin" "$@"
}

# Visible windows named Tavrin: the status icon is a small one, alerts are larger.
# (The status icon has only _NET_WM_NAME, which `search --name` does not match.)
tavrin_windows() {
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Tavrin ] || continue
    echo "$w $(xwininfo -id "$w" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')"
  done
}
alert_window() { tavrin_windows | awk '$3 > 60 && !f {print $1; f=1}' | grep .; }
tray_icon() { tavrin_windows | awk '$3 <= 60 && !f {print $1; f=1}' | grep .; }
no_alert() { ! alert_window; }
dismiss_alert() {
  local w; w=$(alert_window) || fail "no alert to dismiss"
  xdotool windowfocus "$w" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  wait_for 5 no_alert || fail "the alert stayed"
}
mode_is() { [ "$(cat "$support/mode.txt" 2>/dev/null)" = "$1" ]; }
overlay_shown() { named_window_shown "Tavrin mode"; }
no_overlay() { ! overlay_shown; }
named_window_shown() {
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && return 0
  done
  return 1
}
menu_shown() { named_window_shown "Tavrin menu"; }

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
