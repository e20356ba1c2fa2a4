#!/usr/bin/env bash
# The real program's send window while it makes the pictures of a large batch, on Xvfb with a
# mocked KDE Connect: a click on Cancel is handled at once, and the work stops with it. Tavrin
# runs on one core here, so that 500 pictures take long enough to be cancelled in the middle.
#   thumbnails_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
trap 'echo "thumbnails_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

start_desktop_services
DBUS_SESSION_BUS_ADDRESS=$session_bus /usr/bin/python3 "$here/../dbus/mock_nearby.py" \
  --log "$work/mock.log" --kdeconnect --kde-devices "abc:Test Phone" >"$work/mock.out" &
pids+=($!)
wait_for 10 grep -q ready "$work/mock.out" || fail "the mock did not start"
sender_home
convert -size 1920x1080 plasma:fractal -depth 8 "$work/base.png"
for i in $(seq 500); do cp "$work/base.png" "$home/Shots/Screenshot $i.png"; done
made() { find "$home/.cache/thumbnails/normal" -name '*.png' 2>/dev/null | wc -l; }
made_at_least() { [ "$(made)" -ge "$1" ]; }

E2E_WRAP="$E2E_WRAP taskset -c 0"
run_tavrin &
pids+=($!)
wait_for 15 tray_icon || fail "no status icon"
xdotool mousemove --window "$(tray_icon)" 10 12 click 1
wait_for 10 device_window_shown || fail "no send window"
wait_for 10 made_at_least 5 || fail "no pictures are made"
shot 1-making
atspi press Cancel || fail "could not press Cancel"
wait_for 2 no_device_window || fail "Cancel waited for the pictures"
at_cancel=$(made)
[ "$at_cancel" -lt 500 ] || fail "every picture was made before Cancel was handled"
sleep 1.5
[ "$(made)" -le $((at_cancel + 1)) ] || fail "pictures were still made after Cancel: $at_cancel, then $(made)"
echo "cancelled with $at_cancel of 500 pictures made"
# A second look takes what the first made from the cache, and makes the rest.
xdotool mousemove --window "$(tray_icon)" 10 12 click 1
wait_for 10 device_window_shown || fail "no send window the second time"
# On one core of a loaded machine (or under the sanitizers) that takes a while: it is waited
# for as long as pictures keep coming.
while_making() {  # COUNT: until that many are made, or none came for 20 s
  local last=-1 now deadline
  while now=$(made) && [ "$now" -lt "$1" ]; do
    if [ "$now" -gt "$last" ]; then
      last=$now
      deadline=$((SECONDS + 20))
    fi
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}
while_making 500 || fail "the second look stopped making pictures at $(made) of 500"
shot 2-all-made
atspi press Cancel || fail "could not press Cancel"
echo "1 passed, 0 failed"
