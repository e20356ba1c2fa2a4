#!/usr/bin/env bash
# The real program sending through a mocked KDE Connect on a private session bus, on Xvfb.
#   sharing_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
trap 'echo "sharing_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

# Private buses: a session bus with the mock on it, and an empty one standing for the system bus.
start_bus session session_bus
start_bus system system_bus
DBUS_SESSION_BUS_ADDRESS=$session_bus DBUS_SYSTEM_BUS_ADDRESS=$system_bus \
  /usr/bin/python3 "$here/../dbus/mock_nearby.py" --log "$work/mock.log" \
  --kdeconnect --kde-devices "abc:Test Phone" >"$work/mock.out" &
pids+=($!)
wait_for 10 grep -q ready "$work/mock.out" || fail "the mock did not start"
# A real notification daemon on the same session bus.
DBUS_SESSION_BUS_ADDRESS=$session_bus dunst >"$work/dunst.log" 2>&1 &
pids+=($!)
notified() {  # (a notification shown now reaches dunst's history once closed)
  DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl close-all 2>/dev/null
  DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history 2>/dev/null | plain | grep -F "$1" >/dev/null
}

mkdir -p "$support" "$home/Shots"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
printf single >"$support/mode.txt"
printf '~/Shots' >"$support/folder.txt"

sent_holds() { grep -q "$1" "$support/sent.json" 2>/dev/null; }
run_tavrin &
app=$!
pids+=($app)
wait_for 10 tray_icon || fail "no status icon"
# Idle, it holds none of what only a send needs (the send window, the transports, TLS); the
# first offer loads it.
sleep 1
program=$(pgrep -P "$app" -x tavrin-desktop || echo "$app")  # not the shell that started it
maps_have() { grep -qF "$1" "/proc/$program/maps"; }
maps_have libQt6Widgets || fail "no program to look at"
for part in tavrin-nearby.so libQt6Network libcrypto libssl libprotobuf; do
  ! maps_have "$part" || fail "idle, Tavrin has loaded $part"
done

# 1. Single mode: a new screenshot opens the device window about 1.2 s later.
convert -size 320x200 xc:'#3366cc' "$home/Shots/Screenshot 1.png"
start=$(date +%s%N)
wait_for 6 device_window_shown || fail "no device window for the new screenshot"
elapsed=$((($(date +%s%N) - start) / 1000000))
shot 1-single-device-window
maps_have tavrin-nearby.so || fail "the send window is not the nearby module's"
[ $elapsed -ge 1100 ] || fail "the window came after $elapsed ms, before the quiet time"
echo "single mode: device window ${elapsed} ms after the screenshot"
grep -q "Screenshot 1.png" "$support/prompted.json" || fail "not recorded as offered"
press_send
wait_for 5 sent_holds "Screenshot 1.png" || fail "the sent screenshot is not in sent.json"
# KDE Connect gets the file the user saw, held from Send on in Tavrin's own folder under its
# name: the same file (a hard link), whatever takes the screenshot's name meanwhile.
given=$(grep -o '"urls": \["file://[^"]*"\]' "$work/mock.log" | head -n 1 | cut -d'"' -f4)
[[ $given == "file://$support/sending/send-"*"/Screenshot%201.png" ]] ||
  fail "KDE Connect did not get the held file: $(cat "$work/mock.log")"
held=${given#file://}
[ "${held%Screenshot%201.png}Screenshot 1.png" -ef "$home/Shots/Screenshot 1.png" ] ||
  fail "the held file is not the screenshot"
sleep 0.5
shot 1b-notification
wait_for 5 notified "Handed 1 screenshot to KDE Connect for Test Phone" ||
  fail "no notification: $(DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history 2>&1)"
# The sentence whole in the body, under Tavrin's name (a banner's bold first line is short).
DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history | plain | /usr/bin/python3 -c '
import json, sys
notices = json.load(sys.stdin)["data"][0]
sys.exit(not any(n["summary"]["data"] == "Tavrin" and n["body"]["data"] == sys.argv[1]
                 for n in notices))' "Handed 1 screenshot to KDE Connect for Test Phone" ||
  fail "the notice is not Tavrin's with the sentence as its body"

# 2. Batch mode: a click offers the unsent screenshots of the range in one window.
xdotool key --clearmodifiers ctrl+super+a
wait_for 5 mode_is multi || fail "no switch to batch mode"
convert -size 320x200 xc:'#cc6633' "$home/Shots/Screenshot 2.png"
sleep 1.1  # a later modification time
convert -size 320x200 xc:'#33cc66' "$home/Shots/Screenshot 3.png"
icon=$(tray_icon)
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 device_window_shown || fail "no device window after a click"
shot 2-batch-device-window
# Another window covers it; a click on the icon brings it back to the front.
send_window=$(device_window)
xmessage -geometry 700x500+200+100 "a window on top" 2>/dev/null &
pids+=($!)
on_top() {  # xwininfo lists the root's children top-most first
  local top
  top=$(xwininfo -root -children | awk '/^ +0x/ && /\(has no name\)|"/' |
    while read -r id _; do
      [ "$(xwininfo -id "$id" 2>/dev/null | awk '/Map State/{print $3}')" = IsViewable ] && echo "$id"
    done | head -n 1)
  [ "$((top))" = "$(($1))" ]
}
wait_for 5 bash -c "xdotool search --onlyvisible --class xmessage" || fail "no xmessage"
sleep 0.3
! on_top "$send_window" || fail "the other window did not cover the send window"
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 3 on_top "$send_window" || fail "a click on the icon did not raise the send window"
shot 2b-raised
press_send
wait_for 5 sent_holds "Screenshot 3.png" || fail "the batch was not recorded as sent"
grep -qE "\"urls\": \[\"file://$support/sending/send-[^/]*/Screenshot%202.png\", \"file://$support/sending/send-[^/]*/Screenshot%203.png\"\]" \
  "$work/mock.log" || fail "the batch was not one list, oldest first: $(cat "$work/mock.log")"
wait_for 5 notified "Handed 2 screenshots to KDE Connect for Test Phone" || fail "no notification"

# 2b. A batch larger than the record file's cap: every one of it is kept as sent, and the
# next click offers none of it again.
convert -size 64x48 xc:'#6633cc' "$work/small.png"
for i in $(seq -w 1 1000); do cp "$work/small.png" "$home/Shots/Screenshot big $i.png"; done
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 10 device_window_shown || fail "no device window for the large batch"
press_send
wait_for 10 sent_holds "Screenshot big 1000.png" || fail "the large batch was not recorded"
[ "$(tail -n 1 "$work/mock.log" | grep -o 'Screenshot%20big%20' | wc -l)" = 1000 ] ||
  fail "KDE Connect did not get the 1000 in one list"
for i in 0001 0500 1000; do
  sent_holds "Screenshot big $i.png" || fail "Screenshot big $i.png is not recorded as sent"
done
start=$(date +%s%N)
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 15 alert_window || fail "no alert after the next click"
echo "after 1000 sent: the next click's alert in $((($(date +%s%N) - start) / 1000000)) ms"
! device_window_shown || fail "what was just sent is offered again"
dismiss_alert

# 3. sent.json cannot be written (a folder in its place): the send goes out, the user is told
# once, and what was sent is not offered again while Tavrin runs.
mv "$support/sent.json" "$work/sent.json.before"
mkdir -p "$support/sent.json"
echo kept >"$support/sent.json/keep.txt"
convert -size 320x200 xc:'#3366cc' "$home/Shots/Screenshot 4.png"
# Apart from the last click by more than the double-click time: the panel reports a second
# click that soon as a double click, which is no click on the icon.
sleep 0.5
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 device_window_shown || fail "no device window for the new screenshot"
press_send
wait_for 5 alert_window || fail "no word that the records cannot be saved"
shot 3-records-not-saved
dismiss_alert
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 15 alert_window || fail "no alert after the next click"
! device_window_shown || fail "what was just sent is offered again"
shot 3b-nothing-to-send
dismiss_alert
[ "$(cat "$support/sent.json/keep.txt")" = kept ] || fail "what stood in the records' place was lost"
echo "1 passed, 0 failed"
