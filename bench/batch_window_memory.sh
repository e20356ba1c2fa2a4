#!/usr/bin/env bash
# Resident memory of the real program when one click offers a batch of 500 screenshots: idle,
# while the send window fills in its pictures, and once they are all there, on Xvfb with a
# mocked KDE Connect (one device) on a private session bus.
#   batch_window_memory.sh PATH/TO/tavrin [COUNT]
set -euo pipefail
tavrin=$1
count=${2:-500}
shots=${SHOTS:-$(mktemp -d)}
source "$(dirname "$0")/../tests/e2e/lib.sh"
here=$(cd "$(dirname "$0")/../tests" && pwd)

start_bus session session_bus
DBUS_SESSION_BUS_ADDRESS=$session_bus /usr/bin/python3 "$here/dbus/mock_nearby.py" \
  --log "$work/mock.log" --kdeconnect --kde-devices "abc:Test Phone" >"$work/mock.out" &
pids+=($!)
wait_for 10 grep -q ready "$work/mock.out" || fail "the mock did not start"

source "$(dirname "$0")/settled.sh"
start_settled
xdotool mousemove --window "$icon" 10 12 click 3  # the first menu loads fonts and style
wait_for 3 menu_shown || fail "no menu"
xdotool key Escape
sleep 1
idle=$(rss)

# Full-screen screenshots (a PNG decodes to 8 MB at 1920x1080).
convert -size 1920x1080 plasma:fractal -depth 8 "$work/base.png"
for i in $(seq "$count"); do cp "$work/base.png" "$home/Shots/Screenshot $i.png"; done
clicked=$(date +%s%N)
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 10 device_window_shown || fail "no send window"
opened=$(rss)
peak=$opened
last=0
stable=0
changed=$clicked
while [ $stable -lt 6 ]; do  # until it has not changed for 3 s
  sleep 0.5
  now=$(rss)
  [ "$now" -gt "$peak" ] && peak=$now
  if [ $((now - last)) -lt 256 ] && [ $((last - now)) -lt 256 ]; then
    stable=$((stable + 1))
  else
    stable=0
    changed=$(date +%s%N)
  fi
  last=$now
done
shot batch-window
printf 'resident memory: idle %d kB; send window with %d screenshots: at opening %d kB, peak %d kB (%+d), filled in %d kB (%+d) after about %d ms\n' \
  "$idle" "$count" "$opened" "$peak" $((peak - idle)) "$last" $((last - idle)) \
  $(((changed - clicked) / 1000000))
