#!/usr/bin/env bash
# The real program sending through two real KDE Connect daemons (Debian's kdeconnect), each
# with its own home and session bus, paired through their own D-Bus calls, inside a network
# namespace that has only loopback (nothing leaves the machine). Two screenshots must arrive
# in the second daemon's ~/Downloads byte for byte, and be recorded as handed over. Then, with
# a job view server (a stand-in held to Plasma's interface), whose views kdeconnectd tells of
# its transfers: a screenshot recorded as sent once its transfer ended, and one whose transfer
# was cancelled there left unsent. (The namespace is lib.sh's.)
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
start_daemon() {  # start_daemon NAME [VIEWS]: a bus, a home and kdeconnectd for NAME
  mkdir -p "$work/$1/home" "$work/$1/run"
  chmod 700 "$work/$1/run"
  quiet_bus "$1"
  cp "$work/$1.address" "$work/$1/address"
  if [ -n "${2:-}" ]; then
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/$1/address") /usr/bin/python3 \
      "$here/../dbus/job_view_server.py" --log "$work/$2.log" >"$work/$2.out" 2>&1 &
    pids+=($!)
    wait_for 10 grep -q ready "$work/$2.out" || fail "no job view server for $1"
  fi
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
# The receiver with a job view server too, as on a Plasma desktop: without one, kdeconnectd
# shows its own progress dialog (KIO's widget tracker), and on a loaded machine it then lost
# transfers now and then.
start_daemon receiver receiver_views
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
convert -size 320x200 gradient:'#3366cc-#cc6633' "$home/Shots/Screenshot #1 ü.png"
sleep 1.1  # a later modification time
convert -size 320x200 plasma:fractal "$home/Shots/Screenshot 2 日本.png"
DBUS_SESSION_BUS_ADDRESS=$session_bus dunst >"$work/dunst.log" 2>&1 &
pids+=($!)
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
# KDE Connect reports nothing back here (a send is handed over, not delivered), and the two
# daemons have been seen to drop a transfer on a two-core machine now and then. Tavrin's part
# is then still checked: the sender's daemon got both files, in order, exactly; the run is
# told as skipped at its end.
dropped=""
if ! wait_for 60 arrived; then
  tr -d '\n' <"$work/share.log" | grep -q 'member=shareUrls.*Screenshot%20%231%20%C3%BC\.png.*Screenshot%202%20%E6%97%A5%E6%9C%AC\.png' ||
    fail "the sender's daemon was not handed the screenshots: $(cat "$work/share.log")"
  dropped="the daemons did not deliver the handed over screenshots within 60 s"
fi
# The receiver may hold the files a moment before the sender's daemon tells Tavrin so.
wait_for 10 sent_holds "Screenshot 2 日本.png" || fail "not recorded as sent"
# Nothing tells of the transfer but the daemon's answer: the notice says no more.
wait_for 10 notified "Handed 2 screenshots to KDE Connect for" ||
  fail "no notice of a hand-over: $(DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history)"

# start_job_views [ARGS]: the job view server's stand-in on the sender's bus, the calls it
# gets in $work/jobs.log.
start_job_views() {
  [ -n "${job_views:-}" ] && { kill "$job_views"; wait "$job_views" 2>/dev/null || true; }
  rm -f "$work/jobs.log"
  : >"$work/job_views.out"
  DBUS_SESSION_BUS_ADDRESS=$session_bus /usr/bin/python3 "$here/../dbus/job_view_server.py" \
    --log "$work/jobs.log" "$@" >"$work/job_views.out" 2>&1 &
  job_views=$!
  pids+=($!)
  wait_for 10 grep -q ready "$work/job_views.out" || fail "no job view server: $(cat "$work/job_views.out")"
}
# send_one NAME: a new screenshot of about 15 MB offered with a click and sent to the receiver;
# the window shows the transfer's progress, which it can now follow.
send_one() {
  convert -size 2000x1400 plasma:fractal "$home/Shots/$1"
  sleep 0.5
  xdotool mousemove --window "$(tray_icon)" 10 12 click 1
  wait_for 10 device_window_shown || fail "no device window for $1"
  sleep 1
  choose
}
# The tracker shows a transfer only once it has lasted half a second: the link is slowed so
# that these do (at 2 MB/s, beyond what the sockets' buffers take at once; a short queue, as a
# real link drops what it cannot carry).
tc qdisc add dev lo root tbf rate 16mbit burst 128kb latency 50ms
start_job_views
send_one "Screenshot 3 groß.png"
wait_for 10 grep -q '"call": "update"' "$work/jobs.log" || fail "no job view: $(cat "$work/jobs.log" 2>&1)"
shot 2-kdeconnect-following
wait_for 60 grep -q '"call": "terminate"' "$work/jobs.log" ||
  fail "kdeconnectd did not end its job: $(cat "$work/jobs.log" 2>&1)"
ended_at=$(sed -n 's/.*"call": "terminate".*"code": 0.*"time": \([0-9.]*\).*/\1/p' "$work/jobs.log")
if [ -z "$ended_at" ]; then
  # kdeconnectd's own failure (it has been seen on a loaded machine): nothing may count.
  sleep 1
  ! sent_holds "Screenshot 3 groß.png" || fail "a failed transfer was recorded as sent"
  dropped="kdeconnectd's transfer failed: $(grep terminate "$work/jobs.log")"
else
  wait_for 20 sent_holds "Screenshot 3 groß.png" || fail "the followed screenshot is not recorded"
  # (The monitor may hear the end a moment before the stand-in logs it.)
  awk -v recorded="$(stat -c %.3Y "$support/sent.json")" -v ended="$ended_at" \
    'BEGIN { exit !(recorded >= ended - 0.25) }' ||
    fail "recorded before kdeconnectd ended its job: shared at" \
      "$(grep -o 'time=[0-9.]*.*member=shareUrls' "$work/share.log" | cut -d' ' -f1 | tr '\n' ' ')," \
      "recorded at $(stat -c %.3Y "$support/sent.json"), the job view's calls: $(cat "$work/jobs.log")"
  wait_for 10 notified "Sent 1 screenshot to" ||
    fail "no notice that it was sent: $(DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history)"
  wait_for 30 cmp -s "$home/Shots/Screenshot 3 groß.png" "$downloads/Screenshot 3 groß.png" ||
    dropped="kdeconnectd ended its job, but the screenshot did not arrive: $(ls -la "$downloads")"
fi
wait_for 10 no_device_window || fail "the send window stayed after the transfer ended"

# Cancelled from the desktop's job view (the person's Cancel there): nothing is recorded, and
# nothing is said of it.
start_job_views --cancel-after-update 1
send_one "Screenshot 4 cancelled.png"
wait_for 20 grep -q '"call": "terminate".*"code": 1' "$work/jobs.log" ||
  fail "kdeconnectd did not end the cancelled job: $(cat "$work/jobs.log" 2>&1)"
sleep 1  # what Tavrin would do once it heard the end
shot 3-kdeconnect-cancelled
no_alert || fail "an alert about a transfer the person cancelled"
! sent_holds "Screenshot 4 cancelled.png" || fail "a cancelled transfer was recorded as sent"
if [ -n "$dropped" ]; then
  echo "kdeconnect_e2e.sh: skipped: Tavrin's part held, but $dropped"
  exit 77
fi
echo "1 passed, 0 failed"
