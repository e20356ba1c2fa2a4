#!/usr/bin/env bash
# The real program's texts on Xvfb, read through the accessibility bus as a screen reader
# would: each names the things of a Linux desktop, and the middle click forces a send.
#   words_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
trap 'echo "words_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
source "$(dirname "$0")/lib.sh"

# A session bus with the accessibility bus on it, and no sharing service on it.
start_bus session session_bus
DBUS_SESSION_BUS_ADDRESS=$session_bus /usr/libexec/at-spi-bus-launcher --launch-immediately \
  >/dev/null 2>&1 &
pids+=($!)
E2E_WRAP="env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
seen=$work/all-texts
ok() {  # keeps what was shown, then presses OK
  texts >>"$seen"
  atspi press OK || fail "could not press OK"
  wait_for 5 no_alert || fail "the alert stayed"
}

mkdir -p "$home/Shots"
mkdir -p "$support"
printf '~/Shots' >"$support/folder.txt"

run_tavrin &
pids+=($!)
wait_for 15 alert_window || fail "no welcome"
wait_for 10 shows "Tavrin is running" || fail "the welcome is not on the accessibility bus"
shot 1-welcome
shows "It lives in your panel's status area, and the icon shows the current mode:\nPurple \
multi-image is batch: click to send new screenshots from the last 5 minutes.\nGreen \
single-image is single: the send window pops up for every new screenshot.\nSwitch modes with \
Ctrl + Super + A, or right-click the Tavrin icon in the panel. In single mode, clicking the icon \
also switches back to batch." || fail "the welcome reads: $(cat "$work/texts")"
ok
wait_for 10 tray_icon || fail "no status icon"
icon=$(tray_icon)

# A click with nothing to send names the panel's icon and the middle click.
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 shows "No screenshots in the last 5 minutes" || fail "no alert after a click"
shows "Checked folder: $home/Shots\nBatch sends unsent screenshots from the last 5 minutes; \
force resend covers the last 60 minutes, including already sent.\nForce resend: right-click \
the Tavrin icon in the panel and choose Force resend, or middle-click the icon." ||
  fail "the alert reads: $(cat "$work/texts")"
shot 2-nothing-to-send
ok
# The middle click is the force click: it looks back 60 minutes.
xdotool mousemove --window "$icon" 10 12 click 2
wait_for 5 shows "No screenshots in the last 60 minutes" || fail "the middle click did not force"
ok
# So is a click with Alt held (apart from the last click by more than a double click).
sleep 0.5
xdotool mousemove --window "$icon" 10 12 keydown alt click 1 keyup alt
wait_for 5 shows "No screenshots in the last 60 minutes" || fail "the Alt-click did not force"
ok

# The menu (Qt keeps popup menus off the accessibility tree: its words are looked at on the
# screenshot, and tested on the controller).
xdotool mousemove --window "$icon" 10 12 click 3
wait_for 5 menu_shown || fail "no menu"
shot 3-menu
xdotool key Escape
wait_for 5 no_menu || fail "the menu stayed"

# A screenshot, and no paired service on this session: the send window looks for LocalSend
# devices and, when none answers, says what the device and the network need.
convert -size 64x48 xc:'#3366cc' "$home/Shots/Screenshot 1.png"
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 device_window_shown || fail "no send window without a paired service"
wait_for 8 shows "No device answers yet.\nOpen LocalSend on the phone or computer: it must be on \
the same network as this computer, and a firewall here must let LocalSend's port 53317 through \
(UDP and TCP). A device it still cannot find can be added by its address.\nAn Android phone \
appears through Quick Share when its Quick Share visibility is set to Everyone and it is on the \
same Wi-Fi as this computer, or once it scans the code under \"Android phone not listed?\"." || fail "the send window reads: $(cat "$work/texts")"
texts >>"$seen"
shot 4-no-device-answers
atspi press Cancel || fail "could not press Cancel"
wait_for 5 no_device_window || fail "the send window stayed"
sleep 0.5
no_alert || fail "an alert after Cancel"
[ ! -e "$support/sent.json" ] || ! grep -q "Screenshot 1" "$support/sent.json" ||
  fail "a cancelled offer was recorded as sent"

if grep -nE "AirDrop|Dock|Option|Command|Mac\b" "$seen"; then
  fail "a text names a macOS thing"
fi
echo "1 passed, 0 failed"
