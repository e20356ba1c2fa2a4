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
E2E_X_RESETS=1  # as a bare server does when its last client leaves: Tavrin copes with it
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
wait_for 45 alert_window || fail "no alert about the home folder within 45 s (still running: \
$(kill -0 "$app" 2>/dev/null && echo yes || echo no); it said: $(cat "$work/home-out"))"
shot 0-home-is-no-folder
dismiss_alert
wait_for 10 bash -c "! kill -0 $app" || fail "the program went on without a home"
status=0
wait "$app" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a home"
[ ! -e relative ] || fail "it wrote under the relative home"

# 1c. A server that resets as Tavrin connects: one that has just reset (its last client left)
# is waited for; one that resets when Tavrin's first look leaves would close Qt's connection,
# so Tavrin holds that first connection until Qt has its own. Either way, the alert.
resetting=$((number + 1))
for kind in just-reset fresh; do
  flag=()
  [ "$kind" = fresh ] && flag=(--fresh)
  python3 "$e2e_dir/resetting_x_server.py" "${flag[@]}" "$resetting" "$number" \
    >"$work/resets-$kind.log" 2>&1 &
  server=$!
  pids+=($server)
  wait_for 10 grep -qx ready "$work/resets-$kind.log" || fail "the resetting display did not start"
  env -i HOME="relative/home" DISPLAY=":$resetting" XDG_RUNTIME_DIR="$work/run" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS=disabled: "$tavrin" >"$work/reset-out" 2>&1 &
  app=$!
  pids+=($app)
  wait_for 45 alert_window || fail "$kind display: no alert within 45 s (still running: \
$(kill -0 "$app" 2>/dev/null && echo yes || echo no); it said: $(cat "$work/reset-out"); the \
display: $(tr '\n' ' ' <"$work/resets-$kind.log"))"
  [ "$kind" = fresh ] || grep -qx "closed 1" "$work/resets-$kind.log" ||
    fail "the display never reset: $(cat "$work/resets-$kind.log")"
  dismiss_alert
  status=0
  wait "$app" || status=$?
  [ "$status" -eq 1 ] || fail "$kind display: exit status $status without a home"
  [ ! -s "$work/reset-out" ] || fail "$kind display: it said more than its alert: $(cat "$work/reset-out")"
  kill "$server"
  wait "$server" 2>/dev/null || true
done

# 1d. Qt refuses a display that Tavrin's own check let through (a Wayland socket that
# answers, while Qt is told to use X): one line and status 1, never an abort without a word.
python3 -c 'import socket,sys,time; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(); time.sleep(60)' \
  "$work/run/wayland-test" &
pids+=($!)
wait_for 10 test -S "$work/run/wayland-test" || fail "no Wayland socket"
status=0
env -i HOME="$home" DISPLAY=:4242 WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR="$work/run" PATH="$PATH" "$tavrin" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status when Qt refuses the display"
[ "$(cat "$work/err")" = "tavrin: cannot connect to the display (DISPLAY=:4242) (WAYLAND_DISPLAY=wayland-test)" ] ||
  fail "unclear message when Qt refuses the display: $(cat "$work/err")"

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
