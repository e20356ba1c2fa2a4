#!/usr/bin/env bash
# One running copy, however it is started: copies launched together leave exactly one, a
# mode switch reaches it from the command line, and a launch in another environment finds it.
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
none_running() { [ -z "$(running)" ]; }

# A copy killed during a send left the files it held: the next copy to run removes them (and
# only its own).
mkdir -p "$support/sending/send-Ab12Cd" "$work/elsewhere"
echo png >"$support/sending/send-Ab12Cd/Screenshot 1.png"
echo keep >"$support/sending/notes.txt"
echo mine >"$work/elsewhere/file"
ln -s "$work/elsewhere" "$support/sending/send-link"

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
[ ! -e "$support/sending/send-Ab12Cd" ] || fail "the held files of a killed copy's send stayed"
[ ! -L "$support/sending/send-link" ] && [ -f "$work/elsewhere/file" ] &&
  [ -f "$support/sending/notes.txt" ] || fail "more than the held sends was removed"
for p in $(running); do kill "$p"; done
wait_for 10 none_running || true

# 2. `tavrin --switch-mode`, as a key of the desktop's runs it: the running copy switches, as
# its menu does, and the command ends at once; with none running it says so and fails. (Started
# anew: the later copies' reopens above are clicks, whose alerts would hold the switch back.)
run_tavrin >/dev/null 2>&1 &
pids+=($!)
wait_for 20 tray_icon || fail "no status icon"
# Connections that say nothing, or nothing it knows, hold no later launch back.
python3 - "$support/running.socket" <<'PY' &
import socket, sys, time
silent = socket.socket(socket.AF_UNIX)
silent.connect(sys.argv[1])
noise = socket.socket(socket.AF_UNIX)
noise.connect(sys.argv[1])
noise.sendall(b"x" * 200)
time.sleep(20)
PY
pids+=($!)
sleep 0.5
run_tavrin --switch-mode || fail "--switch-mode failed with a copy running"
wait_for 5 mode_is single || fail "--switch-mode did not switch the running copy"
wait_for 3 overlay_shown || fail "no overlay after --switch-mode"
run_tavrin --switch-mode || fail "--switch-mode failed the second time"
wait_for 5 mode_is multi || fail "--switch-mode did not switch back"
[ "$(running | wc -l)" -eq 1 ] || fail "--switch-mode left $(running | wc -l) copies"
for p in $(running); do kill "$p"; done
wait_for 10 none_running || true
status=0
run_tavrin --switch-mode 2>"$work/switch.err" || status=$?
[ "$status" -eq 1 ] || fail "--switch-mode without a running copy ended with $status"
grep -qx "tavrin: Tavrin is not running, so there is no mode to switch." "$work/switch.err" ||
  fail "--switch-mode without a running copy said: $(cat "$work/switch.err")"
[ "$(running | wc -l)" -eq 0 ] || fail "--switch-mode started a copy"

# 3. One copy per support folder, whatever the environment: a launch without XDG_RUNTIME_DIR
# and with HOME reached through a link hands over to the running copy; so does a launch whose
# support folder's path is too long for a socket's. A copy killed outright leaves its socket:
# the next launch runs. ($data, when set, is the launches' XDG_DATA_HOME.)
data=
launch_in() {  # launch_in HOME [XDG_RUNTIME_DIR]: a launch as a person's desktop makes it
  env -i HOME="$1" ${2:+XDG_RUNTIME_DIR="$2"} ${data:+XDG_DATA_HOME="$data"} DISPLAY="$DISPLAY" \
    PATH="$PATH" DBUS_SESSION_BUS_ADDRESS=disabled: DBUS_SYSTEM_BUS_ADDRESS=disabled: "$tavrin"
}
pids_in() { pgrep -x tavrin-desktop | while read -r p; do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "HOME=$1" && echo "$p"
done; }
copies_in() { pids_in "$1" | wc -l; }
copies_are() { [ "$(copies_in "$1")" -eq "$2" ]; }
# (Only this test's copies: other tests run theirs beside it.)
end_copies_in() {  # end_copies_in HOME [SIGNAL]
  for p in $(pids_in "$1"); do kill "-${2:-TERM}" "$p" 2>/dev/null || true; done
  wait_for 10 copies_are "$1" 0 || true
}
one_copy_in() {  # one_copy_in HOME SECOND-HOME [SECOND-RUNTIME]
  launch_in "$1" "$work/run" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 15 copies_are "$1" 1 || fail "no copy runs in $1"
  sleep 2  # until it listens
  local status=0
  env -i HOME="$2" ${3:+XDG_RUNTIME_DIR="$3"} ${data:+XDG_DATA_HOME="$data"} \
    DISPLAY="$DISPLAY" PATH="$PATH" DBUS_SESSION_BUS_ADDRESS=disabled: \
    DBUS_SYSTEM_BUS_ADDRESS=disabled: timeout 15 "$tavrin" >"$work/second.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] ||
    fail "the launch in $2 did not hand over (status $status): $(tail -5 "$work/second.out")"
  local copies=$(($(copies_in "$1") + $([ "$1" = "$2" ] && echo 0 || copies_in "$2")))
  [ "$copies" -eq 1 ] || fail "$copies copies share $1"
  end_copies_in "$1"
  end_copies_in "$2"
}
ln -s "$home" "$work/linked-home"
one_copy_in "$home" "$work/linked-home"
# (A long support folder rather than a long home: fontconfig leaks on exit with a home that
# long, which the sanitizer build reports.)
long=$work/home2
data=$work/$(printf 'a%.0s' $(seq 90))/data
mkdir -p "$data/Pelmora" "$long"
cp "$support"/*.txt "$data/Pelmora/"
one_copy_in "$long" "$long" "$work/run"
launch_in "$long" "$work/run" >/dev/null 2>&1 &
pids+=($!)
wait_for 15 test -S "$data/Pelmora/running.socket" || fail "no socket in $data"
end_copies_in "$long" KILL
[ -S "$data/Pelmora/running.socket" ] || fail "the killed copy left no socket"
launch_in "$long" "$work/run" >/dev/null 2>&1 &
pids+=($!)
wait_for 15 copies_are "$long" 1 || fail "no copy started after a killed one"
sleep 2
[ "$(copies_in "$long")" -eq 1 ] || fail "the launch after a killed copy did not run"
end_copies_in "$long"

# 4. A copy that holds the lock but never answers (hung): a later launch does not start a
# second copy beside it, says why, and fails.
flock "$support/running.lock" sleep 30 &
holder=$!
pids+=($holder)
sleep 0.3
status=0
run_tavrin >/dev/null 2>"$work/hung.err" || status=$?
[ "$status" -eq 1 ] || fail "a launch beside a copy that does not answer ended with $status"
grep -qx "tavrin: Tavrin is already running, but does not answer." "$work/hung.err" ||
  fail "a launch beside a copy that does not answer said: $(cat "$work/hung.err")"
kill "$holder"
echo "1 passed, 0 failed"
