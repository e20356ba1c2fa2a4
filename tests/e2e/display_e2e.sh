#!/usr/bin/env bash
# The real program when the desktop lacks something: no status area at launch (an alert says
# what is missing, Tavrin keeps running and its icon appears once a panel starts), a HOME that
# is no folder (an alert, and no file written), a DISPLAY
# with no server behind it, and an X server that goes away (one clear line, exit status 1).
#   display_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "display_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
E2E_NO_PANEL=1
source "$(dirname "$0")/lib.sh"

# 1. A DISPLAY that no server answers.
status=0
env -i HOME="$home" DISPLAY=:4242 PATH="$PATH" "$tavrin" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a display with no server"
[ "$(cat "$work/err")" = "tavrin: cannot connect to the display (DISPLAY=:4242)" ] ||
  fail "unclear message: $(cat "$work/err")"

# 1b. A HOME that is no folder: an alert says so, and the program ends without a file written.
env -i HOME="relative/home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" PATH="$PATH" \
  DBUS_SESSION_BUS_ADDRESS=disabled: "$tavrin" >"$work/home-out" 2>&1 &
app=$!
pids+=($app)
wait_for 45 alert_window || fail "no alert about the home folder"
shot 0-home-is-no-folder
dismiss_alert
wait_for 10 bash -c "! kill -0 $app" || fail "the program went on without a home"
status=0
wait "$app" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a home"
[ ! -e relative ] || fail "it wrote under the relative home"

# 2. No status area: an alert says so, after the welcome, and the program stays.
mkdir -p "$support"
echo 1 >"$support/welcomed.txt"
run_tavrin 2>"$work/app-err" &
app=$!
pids+=($app)
wait_for 45 alert_window ||
  fail "no alert about the missing status area (still running: $(kill -0 "$app" 2>/dev/null && echo yes || echo no); it said: $(cat "$work/app-err"); windows: $(visible_windows | wc -l))"
shot 1-no-status-area
kill -0 "$app" || fail "the program ended"
dismiss_alert
start_panel
wait_for 10 tray_icon || fail "no status icon once a panel started"
shot 2-panel-started

# 3. The X server goes away.
kill "${pids[0]}"
wait_for 10 bash -c "! kill -0 $app" || fail "the program outlived its display"
status=0
wait "$app" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status after the display went"
grep -qx "tavrin: lost the connection to the X display" "$work/app-err" ||
  fail "unclear message: $(cat "$work/app-err")"
[ "$(wc -l <"$work/app-err")" -eq 1 ] || fail "more than one line: $(cat "$work/app-err")"
echo "1 passed, 0 failed"
