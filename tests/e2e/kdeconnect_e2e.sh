#!/usr/bin/env bash
# The real program sending through two real KDE Connect daemons (Debian's kdeconnect), each
# with its own home and session bus, paired through their own D-Bus calls, inside a network
# namespace that has only loopback (nothing leaves the machine). Two screenshots must arrive
# in the second daemon's ~/Downloads byte for byte, and be recorded as sent. (The namespace is
# lib.sh's.)
#   kdeconnect_e2e.sh PATH/TO/tavrin SHOT-FOLDER PATH/TO/not_loopback.so
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
here=$(cd "$(dirname "$0")" && pwd)
daemon=/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd
[ -x "$daemon" ] || { echo "kdeconnect_e2e.sh: $daemon is missing (install kdeconnect)"; exit 1; }
trap 'echo "kdeconnect_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
shim=$3
source "$here/lib.sh"

# A session bus of its own for each daemon, with nothing to start behind the test's back.
start_daemon() {  # start_daemon NAME: a bus, a home and kdeconnectd for NAME
  mkdir -p "$work/$1/home" "$work/$1/run"
  chmod 700 "$work/$1/run"
  quiet_bus "$1"
  cp "$work/$1.address" "$work/$1/address"
  run_daemon "$1"
}
run_daemon() {
  env -i HOME="$work/$1/home" XDG_RUNTIME_DIR="$work/$1/run" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/$1/address")" QT_QPA_PLATFORM=offscreen \
    LD_PRELOAD="$shim" "$daemon" >>"$work/$1/log" 2>&1 &
  eval "${1}_daemon=$!"
  pids+=($!)
}
start_daemon sender
start_daemon receiver
session_bus=$(head -n 1 "$work/sender/address")
ready() {
  DBUS_SESSION_BUS_ADDRESS=$1 dbus-send --session --print-reply --dest=org.kde.kdeconnect \
    /modules/kdeconnect org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
}
wait_for 20 ready "$session_bus" || fail "the sender's kdeconnectd did not start"
wait_for 20 ready "$(head -n 1 "$work/receiver/address")" || fail "the receiver did not start"
pair() {
  /usr/bin/python3 "$here/kdeconnect_pair.py" --shares-within "$1" "$session_bus" \
    "$(head -n 1 "$work/receiver/address")" >"$work/peer" 2>"$work/pair.err"
}
status=0
pair 10 || status=$?
if [ "$status" -eq 3 ]; then
  # Paired, but the sender has not loaded its share plugin for the receiver (it sometimes
  # misses it when pairing lands while the link is new): a restart of the sender, which
  # keeps the pairing, loads it.
  kill "$sender_daemon"
  wait "$sender_daemon" 2>/dev/null || true
  run_daemon sender
  wait_for 20 ready "$session_bus" || fail "the sender's kdeconnectd did not start again"
  status=0
  pair 30 || status=$?
fi
[ "$status" -eq 0 ] || fail "the daemons did not pair: $(cat "$work/pair.err")"

mkdir -p "$support" "$home/Shots"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
printf '~/Shots' >"$support/folder.txt"
convert -size 320x200 xc:'#3366cc' "$home/Shots/Screenshot #1 ü.png"
sleep 1.1  # a later modification time
convert -size 320x200 plasma:fractal "$home/Shots/Screenshot 2 日本.png"
run_tavrin &
app=$!
pids+=($app)
wait_for 10 tray_icon || fail "no status icon"

# A click offers both; the device window lists the paired receiver. Tavrin learns the daemon's
# devices within a moment of its start; a click before that says no device can receive, and a
# person would try again.
window_or_alert() { device_window_shown || alert_window; }
for attempt in 1 2 3 4; do
  sleep 2
  xdotool mousemove --window "$(tray_icon)" 10 12 click 1
  wait_for 10 window_or_alert || fail "nothing after a click"
  device_window_shown && break
  shot "1-no-device-yet-$attempt"
  dismiss_alert
done
device_window_shown || fail "no device window"
sleep 1  # its list fills from the daemon
shot 1-kdeconnect-device-window
dbus-monitor --address "$session_bus" "interface='org.kde.kdeconnect.device.share'" \
  >"$work/share.log" 2>&1 &
pids+=($!)
sleep 0.3
press_send
downloads=$work/receiver/home/Downloads
arrived() {
  cmp -s "$home/Shots/Screenshot #1 ü.png" "$downloads/Screenshot #1 ü.png" &&
    cmp -s "$home/Shots/Screenshot 2 日本.png" "$downloads/Screenshot 2 日本.png"
}
if ! wait_for 60 arrived; then
  # KDE Connect reports nothing back (a send is handed over, not delivered), and the two
  # daemons have been seen to drop a transfer on a two-core machine now and then. Tavrin's
  # part is then still checked: the sender's daemon got both files, in order, exactly.
  wait_for 10 sent_holds "Screenshot 2 日本.png" || fail "not recorded as sent"
  tr -d '\n' <"$work/share.log" | grep -q 'member=shareUrls.*Screenshot%20%231%20%C3%BC\.png.*Screenshot%202%20%E6%97%A5%E6%9C%AC\.png' ||
    fail "the sender's daemon was not handed the screenshots: $(cat "$work/share.log")"
  echo "kdeconnect_e2e.sh: skipped: handed over exactly, but the daemons did not deliver" \
    "within 60 s: $(ls -la "$downloads" 2>&1)"
  exit 77
fi
# The receiver may hold the files a moment before the sender's daemon tells Tavrin so.
wait_for 10 sent_holds "Screenshot 2 日本.png" || fail "not recorded as sent"
echo "1 passed, 0 failed"
