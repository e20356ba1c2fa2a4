#!/usr/bin/env bash
# The real program in German and in French (LANGUAGE=de, fr) on Xvfb, with its catalogues of
# the build tree: the welcome, the alerts and the send window read through the accessibility
# bus, the menu as a panel reads it (DBusMenu, through a status-area host on the session bus),
# and the notification after a send through a mocked KDE Connect, in dunst's history. Each
# text must be the catalogue's, and not the English one.
#   language_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "language_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
E2E_NO_PANEL=1
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
catalogues=$(dirname "$tavrin")/locale

# say LANGUAGE MSGID [NAME=VALUE...]: the catalogue's text, its placeholders filled, its line
# breaks as the accessibility reader prints them.
say() {
  local language=$1 text
  text=$(TEXTDOMAINDIR=$catalogues LANGUAGE=$language LANG=C.UTF-8 gettext -d tavrin -- "$2")
  shift 2
  for value in "$@"; do text=${text//"{${value%%=*}}"/${value#*=}}; done
  printf '%s' "${text//$'\n'/\\n}"
}
# says LANGUAGE MSGID [NAME=VALUE...]: shown now, in the catalogue's words and not in English.
says() {
  local expected english
  expected=$(say "$@")
  english=$(say en "${@:2}")
  [ "$expected" != "$english" ] || fail "$1: the catalogue leaves \"$english\" in English"
  wait_for 8 shows "$expected" || fail "$1: \"$expected\" is not shown: $(cat "$work/texts")"
}

welcome=$'It lives in your panel\'s status area, and the icon shows the current mode:\nPurple multi-image is batch: click to send new screenshots from the last {minutes} minutes.\nGreen single-image is single: the send window pops up for every new screenshot.\nSwitch modes with Ctrl + Super + A, or right-click the Tavrin icon in the panel. In single mode, clicking the icon also switches back to batch.'

for language in de fr; do
  home=$work/home-$language
  support=$home/.local/share/Pelmora
  mkdir -p "$support" "$home/Shots"
  printf '~/Shots' >"$support/folder.txt"
  # This session: its bus with the accessibility bus, a panel, KDE Connect and dunst.
  start_bus "session-$language" session_bus
  export DBUS_SESSION_BUS_ADDRESS=$session_bus
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  items=$work/items-$language
  /usr/bin/python3 "$here/wayland/sni_host.py" serve "$items" >"$work/sni-$language.out" 2>&1 &
  pids+=($!)
  wait_for 10 grep -q ready "$work/sni-$language.out" || fail "no status-area host"
  sni() { /usr/bin/python3 "$here/wayland/sni_host.py" "$items" "$@"; }
  /usr/bin/python3 "$here/dbus/mock_nearby.py" --log "$work/mock-$language.log" --kdeconnect \
    --kde-devices "abc:Test Phone" >"$work/mock-$language.out" 2>&1 &
  pids+=($!)
  wait_for 10 grep -q ready "$work/mock-$language.out" || fail "the KDE Connect stand-in did not start"
  dunst >"$work/dunst-$language.log" 2>&1 &
  pids+=($!)

  E2E_WRAP="env LANGUAGE=$language LANG=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1" run_tavrin &
  app=$!
  pids+=($app)

  # The welcome.
  says "$language" "Tavrin is running"
  says "$language" "$welcome" minutes=5
  shot "$language-1-welcome"
  atspi press OK || fail "$language: no OK"
  wait_for 10 test -s "$items" || fail "$language: the status icon did not register"

  # The menu, as the panel reads it.
  sni menu >"$work/menu"
  for label in "Batch: send screenshots from the last {minutes} minutes" \
    "Force resend last 60 minutes (including already sent)" \
    "Batch time range (now {minutes} minutes)" "Last {value} minutes" \
    "Switch to single (the send window pops up per shot)" "Start at login" "Quit Tavrin"; do
    grep -qxF "$(say "$language" "$label" minutes=5 value=10)" "$work/menu" ||
      fail "$language: the menu has no \"$(say "$language" "$label" minutes=5 value=10)\": $(cat "$work/menu")"
  done

  # A click with nothing to send.
  sni activate
  says "$language" "No screenshots in the last {minutes} minutes" minutes=5
  says "$language" $'Checked folder: {folder}\nBatch sends unsent screenshots from the last {range} minutes; force resend covers the last 60 minutes, including already sent.\nForce resend: right-click the Tavrin icon in the panel and choose Force resend, or middle-click the icon.' \
    folder="$home/Shots" range=5
  shot "$language-2-nothing-to-send"
  atspi press OK || fail "$language: no OK"

  # The send window, and a send: the notification says it in the same language.
  convert -size 64x48 xc:'#3366cc' "$home/Shots/Screenshot 1.png"
  sni activate
  says "$language" "Send {count} screenshot to:" count=1
  shows "$(say "$language" "{device} — {service}" device="Test Phone" service="KDE Connect")" ||
    fail "$language: the device is not offered: $(cat "$work/texts")"
  says "$language" "Add by address…"
  title=$(say "$language" "Tavrin: send to a nearby device")
  wait_for 5 named_window_shown "$title" || fail "$language: no window titled $title"
  shot "$language-3-send-window"
  for w in $(visible_windows); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$title" ] && xdotool windowfocus "$w" 2>/dev/null
  done
  # The device list has the focus on its device: Space chooses it, Tab reaches Send.
  xdotool key --clearmodifiers space
  sleep 0.2
  xdotool key --clearmodifiers Tab space
  notice=$(say "$language" "Handed {count} screenshot to {service} for {device}" count=1 \
    service="KDE Connect" device="Test Phone")
  notified() {
    dunstctl close-all 2>/dev/null
    dunstctl history 2>/dev/null | plain | grep -F "$notice" >/dev/null
  }
  wait_for 10 notified || fail "$language: no notification \"$notice\": $(dunstctl history 2>&1)"
  # The record is written beside the notice, not before it.
  recorded() { grep -q "Screenshot 1.png" "$support/sent.json" 2>/dev/null; }
  wait_for 5 recorded || fail "$language: the send is not recorded"
  echo "$language: the welcome, the alerts, the menu, the send window and the notification"
  kill "$(pgrep -P "$app")" "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
done
echo "1 passed, 0 failed"
