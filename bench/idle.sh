#!/usr/bin/env bash
# The idle application: CPU ticks over 30 s and resident memory, on Xvfb with a status-area
# host, after the launch has settled.   idle.sh PATH/TO/tavrin [SECONDS]
set -euo pipefail
tavrin=$1
seconds=${2:-30}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 &
pids+=($!)
sleep 1

support=$work/home/.local/share/Pelmora
mkdir -p "$support" "$work/run" && chmod 700 "$work/run"
echo 1 > "$support/welcomed.txt"          # no welcome alert
echo 1 > "$support/login-registered.txt"  # and no autostart entry
env -i HOME="$work/home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" \
  DBUS_SESSION_BUS_ADDRESS=disabled: "$tavrin" &
app=$!
pids+=($app)
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
rss=$(awk '/VmRSS/{print $2}' "/proc/$app/status")
echo "idle CPU ticks over ${seconds} s: $((after - before))"
echo "resident memory: $((rss / 1024)) MB ($rss kB)"
