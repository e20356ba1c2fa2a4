# Shared by the end-to-end tests: an X display of their own with a status-area host, a
# temporary home, and helpers that look at the screen and drive it like a person.
# Expects: set -euo pipefail; $tavrin; $shots. Defines $work, $home, $support, $DISPLAY.

# Each test runs in a network namespace of its own that has only loopback: what the program
# looks for and sends on the local network (LocalSend) stays on this machine. (The script
# starts again in there, with the same arguments.)
if [ -z "${TAVRIN_IN_NETNS:-}" ]; then
  exec bash "$(dirname "${BASH_SOURCE[0]}")/../in_own_network.sh" bash "$0" "$@"
fi
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${shots:-}" ] && mkdir -p "$shots"

fail() {
  echo "FAILED: $*" >&2
  # E2E_DEBUG_LOG=FOLDER keeps the logs of a failed run.
  [ -n "${E2E_DEBUG_LOG:-}" ] && cp "$work"/*.log "$E2E_DEBUG_LOG"/ 2>/dev/null
  if [ -n "${E2E_NO_X:-}" ]; then
    session_shot failure 2>/dev/null || true  # the compositor's picture, given by the test
  else
    import -window root "$shots/failure.png" 2>/dev/null || true
  fi
  exit 1
}
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
shot() { import -window root "$shots/$1.png"; }
# offered_after FILE SUPPORT-FOLDER: milliseconds from FILE's last write to Tavrin's record that
# it offered FILE (prompted.json is written just before the window opens), so that the figure
# is Tavrin's own and not also the time a loaded machine takes the test to see the window.
offered_after() {
  wait_for 3 grep -qF "$(basename "$1")" "$2/prompted.json" || return 1
  echo $(($(stat -c %.3Y "$2/prompted.json" | tr -d .) - $(stat -c %.3Y "$1" | tr -d .)))
}

# A display of our own: Xvfb picks a free number and writes it to the file. Its sockets are
# this namespace's own, so it takes no lock file in the /tmp that all tests share (two servers
# of tests started together raced for one there). (A test of a Wayland session sets E2E_NO_X=1
# and starts its compositor itself.)
# It does not reset when its last client leaves, as a session's server, which its window
# manager holds, never does: a tool of the test's that connects as it resets is refused
# (E2E_X_RESETS=1 keeps the reset, for the program's own handling of it).
if [ -z "${E2E_NO_X:-}" ]; then
  noreset=(-noreset)
  [ -n "${E2E_X_RESETS:-}" ] && noreset=()
  Xvfb -displayfd 5 -nolock "${noreset[@]}" -screen 0 1280x800x24 -nolisten tcp \
    5>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
  number=$(head -n 1 "$work/display")
  export DISPLAY=:$number
  wait_for 30 xdpyinfo || fail "Xvfb does not accept connections: $(tail -3 "$work/xvfb.log")"
fi
# start_panel: the status-area host (trayer), which E2E_NO_PANEL=1 leaves to the test.
start_panel() {
  local attempt
  for attempt in 1 2; do  # (on a loaded machine a panel has been seen to miss its start)
    trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
      --SetDockType true --transparent false --tint 0x333333 >>"$work/trayer.log" 2>&1 &
    pids+=($!)
    wait_for 20 xdotool search --onlyvisible --name '^panel$' && return 0
    kill "${pids[-1]}" 2>/dev/null || true
  done
  fail "no status-area host: $(tail -5 "$work/trayer.log")"
}
[ -n "${E2E_NO_PANEL:-}${E2E_NO_X:-}" ] || start_panel

# Tavrin's windows as a screen reader reads them, on the session bus of the test
# ($session_bus, else the exported one):
#   atspi texts | press NAME     see atspi.py
#   texts                        every name and text shown now (also kept in $work/texts)
#   shows TEXT                   whether one of them is TEXT, whole
# (Read whole before searched: with pipefail, a grep -q that stops early fails the writer.)
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
atspi() {
  DBUS_SESSION_BUS_ADDRESS=${session_bus:-$DBUS_SESSION_BUS_ADDRESS} \
    /usr/bin/python3 "$e2e_dir/atspi.py" "$@"
}
# Tavrin isolates every name a device or service gave (U+2068 … U+2069, invisible): the texts
# are compared as a person reads them, without those marks.
plain() { sed -e 's/\xe2\x81\xa8//g' -e 's/\xe2\x81\xa9//g'; }
texts() { atspi texts 2>/dev/null | plain >"$work/texts"; cat "$work/texts"; }
shows() { texts >/dev/null && grep -qxF "$1" "$work/texts"; }

# start_bus NAME VARIABLE: a private session bus, its address in VARIABLE.
start_bus() {
  dbus-daemon --session --nofork --print-address=3 3>"$work/$1.address" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 10 test -s "$work/$1.address" || fail "no $1 bus"
  printf -v "$2" '%s' "$(head -n 1 "$work/$1.address")"
}

# quiet_bus NAME: a bus of the test's own that starts nothing behind it (no service files);
# its address in $work/NAME.address, its process in $bus_pid (and in pids).
quiet_bus() {
  [ -e "$work/bus.conf" ] || cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy>
</busconfig>
CONF
  rm -f "$work/$1.address"
  dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/$1.address" \
    >/dev/null 2>&1 &
  bus_pid=$!
  pids+=($bus_pid)
  wait_for 10 test -s "$work/$1.address" || fail "no $1 bus"
}
# bus_has NAME: whether the session bus has that name now. (Read whole before searched.)
bus_has() {
  local names
  names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.ListNames 2>/dev/null) && grep -q "\"$1\"" <<<"$names"
}

home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
# The test's own: daemons it starts (the accessibility bus) keep their sockets there, apart
# from those of tests running beside it.
export XDG_RUNTIME_DIR=$work/run
support=$home/.local/share/Pelmora

run_tavrin() {
  env -i HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS="${session_bus:-disabled:}" \
    DBUS_SYSTEM_BUS_ADDRESS="${system_bus:-disabled:}" ${E2E_WRAP:-} "$tavrin" "$@"
}

# The visible windows now. A window that goes while xdotool walks the tree makes the walk
# fail (BadWindow from X_QueryTree): then it walks again.
visible_windows() {
  local attempt out
  for attempt in 1 2 3 4 5; do
    out=$(xdotool search --onlyvisible --name '.*' 2>/dev/null) && break
    sleep 0.05
  done
  echo "${out:-}"
}
# Visible windows named Tavrin: the status icon is a small one, alerts are larger.
# (The status icon has only _NET_WM_NAME, which `search --name` does not match.) One gone
# meanwhile is left out.
tavrin_windows() {
  local w size
  for w in $(visible_windows); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Tavrin ] || continue
    size=$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}') ||
      continue
    [ -n "$size" ] && echo "$w $size"
  done
}
alert_window() { tavrin_windows | awk '$3 > 60 && !f {print $1; f=1}' | grep .; }
tray_icon() { tavrin_windows | awk '$3 <= 60 && !f {print $1; f=1}' | grep .; }
no_alert() { ! alert_window; }
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# Return on the alert. A window mapped but not yet drawn by a loaded program has been seen to
# miss the key: Return again while that same window stays.
dismiss_alert() {
  local w attempt; w=$(alert_window) || fail "no alert to dismiss"
  for attempt in 1 2 3; do
    xdotool windowfocus "$w" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    wait_for 10 window_gone "$w" && break
    [ "$attempt" -lt 3 ] || fail "the alert stayed after Return three times"
  done
  wait_for 10 no_alert || fail "an alert is still up"
}
mode_is() { [ "$(cat "$support/mode.txt" 2>/dev/null)" = "$1" ]; }
overlay_shown() { named_window_shown "Tavrin mode"; }
no_overlay() { ! overlay_shown; }
named_window_shown() {
  local w
  for w in $(visible_windows); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null | plain)" = "$1" ] && return 0
  done
  return 1
}
menu_shown() { named_window_shown "Tavrin menu"; }
no_menu() { ! menu_shown; }

# The device window, and sending from it as a person would.
device_window_shown() { named_window_shown "Tavrin: send to a nearby device"; }
no_device_window() { ! device_window_shown; }
device_window() {
  local w
  for w in $(visible_windows); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Tavrin: send to a nearby device" ] &&
      echo "$w" && return
  done
  return 1
}
# As a person would: Return alone sends nothing; then the device is chosen and sent to.
press_send() {
  local w
  w=$(device_window) || fail "no device window"
  xdotool windowfocus "$w" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  sleep 0.3
  device_window_shown || fail "Return alone closed the device window"
  # With the keyboard: the device list has the focus on its first device; Space chooses it,
  # Tab reaches Send, Space presses it.
  xdotool key --clearmodifiers space
  sleep 0.2
  xdotool key --clearmodifiers Tab space
  wait_for 5 no_device_window || fail "the device window stayed"
}

# phone_namespace: a namespace for the phone ($phone_net, at $theirs), reached from this one
# (the computer's, at $ours) over a veth pair; LocalSend's multicast group goes over it too.
phone_namespace() {
  phone_net=tls$$
  ours=10.214.$(($$ % 250)).1
  theirs=10.214.$(($$ % 250)).2
  trap 'cleanup; ip netns del "$phone_net" 2>/dev/null || true' EXIT
  ip netns add "$phone_net"
  ip link add "${phone_net}a" type veth peer name "${phone_net}b" netns "$phone_net"
  ip addr add "$ours/24" dev "${phone_net}a"
  ip link set "${phone_net}a" up
  ip route replace 224.0.0.0/4 dev "${phone_net}a"
  ip -n "$phone_net" addr add "$theirs/24" dev "${phone_net}b"
  ip -n "$phone_net" link set "${phone_net}b" up
  ip -n "$phone_net" link set lo up
  ip -n "$phone_net" route add default via "$ours"
}

# start_desktop_services: a session bus ($session_bus) with a notification daemon (dunst) and
# the accessibility bus, through which the tests read Tavrin's windows; notified TEXT holds
# once a notification read TEXT.
start_desktop_services() {
  start_bus session session_bus
  DBUS_SESSION_BUS_ADDRESS=$session_bus dunst >"$work/dunst.log" 2>&1 &
  pids+=($!)
  DBUS_SESSION_BUS_ADDRESS=$session_bus /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >/dev/null 2>&1 &
  pids+=($!)
  E2E_WRAP="env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
}
notified() {
  DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl close-all 2>/dev/null
  DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history 2>/dev/null | plain | grep -F "$1" >/dev/null
}

# sender_home: a user who has been welcomed, in batch mode, whose screenshots go to ~/Shots;
# screenshot NAME GRADIENT makes a full-HD one there; sent_holds NAME once it is recorded.
sender_home() {
  mkdir -p "$support" "$home/Shots"
  echo 1 >"$support/welcomed.txt"
  echo 1 >"$support/login-registered.txt"
  printf multi >"$support/mode.txt"
  printf '~/Shots' >"$support/folder.txt"
}
sent_holds() { grep -qF "$1" "$support/sent.json" 2>/dev/null; }
# offer_to ROW: a click on the icon ($icon), and the send window listing ROW.
offer_to() {
  xdotool mousemove --window "$icon" 10 12 click 1
  wait_for 5 device_window_shown || fail "no send window after a click"
  wait_for 10 shows "$1" || fail "$1 is not listed: $(cat "$work/texts")"
}
# choose: in the send window, the first device picked and Send pressed, from the keyboard; the
# window stays for what follows.
choose() {
  local w; w=$(device_window) || fail "no device window"
  xdotool windowfocus "$w" 2>/dev/null || true
  xdotool key --clearmodifiers space
  sleep 0.2
  xdotool key --clearmodifiers Tab space
}
screenshot() { convert -size 1920x1080 "plasma:$2" "$home/Shots/$1"; }
