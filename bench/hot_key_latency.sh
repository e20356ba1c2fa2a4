#!/usr/bin/env bash
# The hot key's way to the overlay, both directions, on the real program on Xvfb with a
# status-area host: the median from the key press (XTest) to the overlay's window mapped.
#   hot_key_latency.sh PATH/TO/tavrin PATH/TO/hot_key_latency [ROUNDS]
set -euo pipefail
tavrin=$1
measure=$2
rounds=${3:-20}
source "$(dirname "$0")/../tests/e2e/lib.sh"
start_bus session session_bus
mkdir -p "$support" "$home/Shots"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
printf multi >"$support/mode.txt"
printf '~/Shots' >"$support/folder.txt"
run_tavrin &
pids+=($!)
wait_for 10 tray_icon || fail "no status icon"
sleep 2  # settled: the first switch is not the program still starting
"$measure" "$rounds" | sed -e 's/^odd presses/towards single/' -e 's/^even presses/towards batch/'
