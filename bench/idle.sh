#!/usr/bin/env bash
# The idle application: CPU ticks over 30 s and resident memory, on Xvfb with a status-area
# host, after the launch has settled.   idle.sh PATH/TO/tavrin [SECONDS]
set -euo pipefail
tavrin=$1
seconds=${2:-30}
shots=
source "$(dirname "$0")/../tests/e2e/lib.sh"

mkdir -p "$support"
echo 1 > "$support/welcomed.txt"          # no welcome alert
echo 1 > "$support/login-registered.txt"  # and no autostart entry
run_tavrin &
pids+=($!)
sleep 3
app=$(pgrep -P "$!" -x tavrin-desktop || echo "$!")  # the application, not the shell that started it

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
rss=$(awk '/VmRSS/{print $2}' "/proc/$app/status")
echo "idle CPU ticks over ${seconds} s: $((after - before))"
echo "resident memory: $((rss / 1024)) MB ($rss kB)"
