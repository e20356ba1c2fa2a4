#!/usr/bin/env bash
# One running copy, however it is started: copies launched together leave exactly one, a
# mode switch reaches it from the command line, and the hand-over never goes to another user's
# listener.
#   instance_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "instance_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
source "$(dirname "$0")/lib.sh"

mkdir -p "$support"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
running() { pgrep -x tavrin-desktop | while read -r p; do
  [ "$(tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -c "^HOME=$home\$")" -eq 1 ] && echo "$p"
done; }

# 1. Eight copies at once: one runs, the others hand over and end with status 0.
launched=()
for _ in $(seq 8); do
  run_tavrin >/dev/null 2>&1 &
  launched+=($!)
done
pids+=("${launched[@]}")
wait_for 20 tray_icon || fail "no status icon"
# Eight programs starting at once on a loaded machine: the later ones may take seconds to
# hand over; each one that is still there after 30 s is a fault.
still_running() { for p in "${launched[@]}"; do kill -0 "$p" 2>/dev/null && echo "$p"; done; }
one_left() { [ "$(still_running | wc -l)" -le 1 ]; }
wait_for 30 one_left || true
[ "$(running | wc -l)" -eq 1 ] || fail "$(running | wc -l) copies are running"
ended=0
for p in "${launched[@]}"; do
  if ! kill -0 "$p" 2>/dev/null; then
    wait "$p" || fail "a later copy ended with an error"
    ended=$((ended + 1))
  fi
done
[ "$ended" -eq 7 ] || fail "$ended of 7 later copies ended (still running: $(still_running | xargs))"
shot 1-one-copy
for p in $(running); do kill "$p"; done
wait_for 10 bash -c "! pgrep -x tavrin-desktop >/dev/null" || true

# 2. `tavrin --switch-mode`, as a key of the desktop's runs it: the running copy switches, as
# its menu does, and the command ends at once; with none running it says so and fails. (Started
# anew: the later copies' reopens above are clicks, whose alerts would hold the switch back.)
run_tavrin >/dev/null 2>&1 &
pids+=($!)
wait_for 20 tray_icon || fail "no status icon"
run_tavrin --switch-mode || fail "--switch-mode failed with a copy running"
wait_for 5 mode_is single || fail "--switch-mode did not switch the running copy"
wait_for 3 overlay_shown || fail "no overlay after --switch-mode"
run_tavrin --switch-mode || fail "--switch-mode failed the second time"
wait_for 5 mode_is multi || fail "--switch-mode did not switch back"
[ "$(running | wc -l)" -eq 1 ] || fail "--switch-mode left $(running | wc -l) copies"
for p in $(running); do kill "$p"; done
wait_for 10 bash -c "! pgrep -x tavrin-desktop >/dev/null" || true
status=0
run_tavrin --switch-mode 2>"$work/switch.err" || status=$?
[ "$status" -eq 1 ] || fail "--switch-mode without a running copy ended with $status"
grep -qx "tavrin: Tavrin is not running, so there is no mode to switch." "$work/switch.err" ||
  fail "--switch-mode without a running copy said: $(cat "$work/switch.err")"
[ "$(running | wc -l)" -eq 0 ] || fail "--switch-mode started a copy"

# 3. No XDG_RUNTIME_DIR: the socket's folder under TMPDIR must be this user's alone. Another
# user owns the folder and listens where the socket would be; Tavrin neither hands over to it
# nor stops: it runs on its own.
if id nobody >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
  tmp=$work/tmp
  mkdir -p "$tmp/tavrin-0"
  chmod 711 "$work"
  chmod 755 "$tmp"
  chown nobody "$tmp/tavrin-0"
  hash=$(python3 - "$support" <<'PY'
import sys
h = 1469598103934665603
for c in sys.argv[1].encode():
    h = ((h ^ c) * 1099511628211) % (1 << 64)
print("%016x" % h)
PY
)
  setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - "$tmp/tavrin-0/tavrin-$hash" \
    "$tmp/tavrin-0/heard" <<'PY' &
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
while True:
    c, _ = s.accept()
    open(sys.argv[2], "a").write(repr(c.recv(100)) + "\n")
PY
  pids+=($!)
  wait_for 5 test -S "$tmp/tavrin-0/tavrin-$hash" || fail "the other user's listener did not start"
  env -i HOME="$home" DISPLAY="$DISPLAY" TMPDIR="$tmp" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS=disabled: DBUS_SYSTEM_BUS_ADDRESS=disabled: "$tavrin" &
  app=$!
  pids+=($app)
  wait_for 15 tray_icon || fail "Tavrin did not start beside another user's listener"
  kill -0 "$app" || fail "Tavrin ended"
  [ ! -s "$tmp/tavrin-0/heard" ] || fail "the other user heard: $(cat "$tmp/tavrin-0/heard")"
  # One copy still holds: the next launch hands over to this one (through a private folder of
  # its own) and ends.
  status=0
  env -i HOME="$home" DISPLAY="$DISPLAY" TMPDIR="$tmp" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS=disabled: DBUS_SYSTEM_BUS_ADDRESS=disabled: timeout 15 "$tavrin" ||
    status=$?
  [ "$status" -eq 0 ] || fail "the second launch did not hand over (status $status)"
  [ "$(running | wc -l)" -eq 1 ] || fail "$(running | wc -l) copies run"
  [ ! -s "$tmp/tavrin-0/heard" ] || fail "the other user heard: $(cat "$tmp/tavrin-0/heard")"
else
  echo "instance_e2e.sh: not root or no user nobody here: the other-user case is not run"
fi
echo "1 passed, 0 failed"
