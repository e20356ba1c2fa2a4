#!/usr/bin/env bash
# Resident memory of the real program: idle, after 20,000 folder events in single mode, and
# after 1,000 openings of the status icon's menu, on Xvfb with a status-area host.
#   memory.sh PATH/TO/tavrin [EVENTS] [OPENINGS]
set -euo pipefail
tavrin=$1
events=${2:-20000}
openings=${3:-1000}
shots=${SHOTS:-$(mktemp -d)}
source "$(dirname "$0")/../tests/e2e/lib.sh"

source "$(dirname "$0")/settled.sh"
start_settled single
menu_open() { xdotool search --onlyvisible --name '^Tavrin menu$' >/dev/null 2>&1; }
menu_closed() { ! menu_open; }
open_menu() {
  xdotool mousemove --window "$icon" 10 12 click 3
  wait_for 3 menu_open || fail "no menu"
  xdotool key Escape
  wait_for 3 menu_closed || fail "the menu stayed"
  sleep 0.3  # Qt ignores a press on the icon that comes right after its menu closed
}
open_menu  # the first opening loads what every menu needs (fonts, style): part of idle
sleep 1
idle=$(rss)

# A file that is no screenshot, rewritten: each write is a folder event and a quiet-time look.
python3 - "$home/Shots/notes.txt" "$events" <<'PY'
import sys, time
path, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(path, "w") as f:
        f.write(str(i))
    time.sleep(0.001)
PY
sleep 2
after_events=$(rss)

for _ in $(seq "$openings"); do open_menu; done
sleep 1
after_menus=$(rss)

printf 'resident memory: idle %d kB; after %d folder events %d kB (%+d); after %d menu openings %d kB (%+d)\n' \
  "$idle" "$events" "$after_events" $((after_events - idle)) "$openings" "$after_menus" \
  $((after_menus - idle))
