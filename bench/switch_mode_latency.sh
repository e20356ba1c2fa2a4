#!/usr/bin/env bash
# A key of the desktop's that runs `tavrin --switch-mode` (GNOME's custom shortcut): from the
# command's start to the running copy's new mode on disk, the real program on Xvfb with a
# status-area host; the median and the slowest of ROUNDS switches.
#   switch_mode_latency.sh PATH/TO/tavrin [ROUNDS]
set -euo pipefail
tavrin=$1
rounds=${2:-20}
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/settled.sh"
start_settled multi
times=()
for i in $(seq "$rounds"); do
  want=single
  [ $((i % 2)) -eq 0 ] && want=multi
  started=$(date +%s%N)
  run_tavrin --switch-mode || fail "--switch-mode failed"
  until mode_is "$want"; do sleep 0.001; done
  times+=($((($(date +%s%N) - started) / 1000)))
  sleep 1.6  # the overlay of the switch has gone
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
  printf "tavrin --switch-mode to the mode switched: median %.1f ms, slowest %.1f ms (%d switches)\n",
    t[int((NR + 1) / 2)] / 1000, t[NR] / 1000, NR }'
