#!/usr/bin/env bash
# The real program in GNOME Shell's headless Wayland session: the AppIndicator extension as
# the status-area host, the shell's own notifications, and GSConnect sending to a second, real
# GSConnect. Each GSConnect has a network namespace of its own (they always bind port 1716),
# joined by a veth pair. Clicks and keys through mutter's RemoteDesktop, pictures and windows
# through the shell (tests/gnome/gnome_shell.py), texts through the accessibility bus. Last,
# screenshots taken with the shell's own screenshot UI are offered in single mode from the
# shell's folder, in shell sessions in English and in German, in homes made by a login and not.
# Skips (77) without GNOME Shell and its two extensions, or without the right to make a
# network namespace.
#   gnome_e2e.sh PATH/TO/tavrin SHOT-FOLDER HELPERS-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "gnome_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
helpers=$3
extensions=/usr/share/gnome-shell/extensions
appindicator=ubuntu-appindicators@ubuntu.com
gsconnect=$extensions/gsconnect@andyholmes.github.io
if ! command -v gnome-shell >/dev/null || [ ! -d "$extensions/$appindicator" ] ||
  [ ! -d "$gsconnect" ]; then
  echo "no GNOME Shell with the AppIndicator and GSConnect extensions: skipped"
  exit 77
fi
E2E_NO_X=1
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
unset DISPLAY
python3() { /usr/bin/python3 "$@"; }

# Two network namespaces, one for each GSConnect, with a default route over the pair (without
# one GSConnect takes the network for down and never announces itself).
net=tgs$$
ours=10.213.$(($$ % 250)).1
peers=10.213.$(($$ % 250)).2
drop_network() {
  ip netns del "${net}a" 2>/dev/null || true
  ip netns del "${net}b" 2>/dev/null || true
}
trap 'cleanup; drop_network' EXIT
if ! ip netns add "${net}a" 2>/dev/null; then
  echo "cannot make a network namespace (needs root): skipped"
  exit 77
fi
ip netns add "${net}b"
ip link add "${net}x" netns "${net}a" type veth peer name "${net}y" netns "${net}b"
for side in "a $ours ${net}x $peers" "b $peers ${net}y $ours"; do
  read -r ns address link gateway <<<"$side"
  ip -n "$net$ns" addr add "$address/24" dev "$link"
  ip -n "$net$ns" link set "$link" up
  ip -n "$net$ns" link set lo up
  ip -n "$net$ns" route add default via "$gateway"
done

# start_shell NAME HOME [VAR=VALUE...]: GNOME Shell as the user of HOME, in that environment
# (also Tavrin's, below), on buses of its own that start nothing behind the test (the one
# standing for the system bus is only there because the shell needs one); with what the shell
# starts through bus activation, started by hand, and its driver. The shell before is stopped.
shell_procs=()
start_shell() {
  local name=$1
  home=$2
  shift 2
  session_env=("$@")
  for p in "${shell_procs[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${shell_procs[@]}"; do wait "$p" 2>/dev/null || true; done
  shell_procs=()
  quiet_bus "$name"
  shell_procs+=($bus_pid)
  quiet_bus "$name-system"
  shell_procs+=($bus_pid)
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/$name.address")
  export DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/$name-system.address")
  export WAYLAND_DISPLAY=tavrin-gnome-$$-$name
  desktop_env=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_CACHE_HOME="$home/.cache" "${session_env[@]}")
  support=$home/.local/share/Pelmora
  mkdir -p "$home"
  desktop /usr/libexec/dconf-service >/dev/null 2>&1 &
  shell_procs+=($!)
  wait_for 10 bus_has ca.desrt.dconf || fail "no dconf service"
  local all="['$appindicator', '$(basename "$gsconnect")']"
  desktop gsettings set org.gnome.shell enabled-extensions "${shell_extensions:-$all}"
  desktop gsettings set org.gnome.shell disable-user-extensions false
  desktop gsettings set org.gnome.desktop.interface enable-animations false
  desktop gsettings set org.gnome.desktop.interface enable-hot-corners false
  desktop gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 \
    --wayland-display "$WAYLAND_DISPLAY" >"$work/shell-$name.log" 2>&1 &
  shell_procs+=($!)
  if [ -z "${shell_extensions:-}" ]; then
    wait_for 30 bus_has org.kde.StatusNotifierWatcher ||
      fail "GNOME Shell or its AppIndicator host did not start: $(tail -5 "$work/shell-$name.log")"
  else
    wait_for 30 bus_has org.gnome.Shell.Screenshot ||
      fail "GNOME Shell did not start: $(tail -5 "$work/shell-$name.log")"
  fi
  desktop gjs /usr/share/gnome-shell/org.gnome.Shell.Notifications >>"$work/notifications.log" 2>&1 &
  shell_procs+=($!)
  # GNOME's media keys, which run the custom shortcuts of Settings > Keyboard.
  desktop /usr/libexec/gsd-media-keys >>"$work/media-keys-$name.log" 2>&1 &
  shell_procs+=($!)
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  shell_procs+=($!)
  wait_for 10 bus_has org.freedesktop.Notifications || fail "no notification service"
  # The shell, driven as a person would (see gnome_shell.py): gs STEP...
  shell_fifo=$work/$name.fifo
  mkfifo "$shell_fifo"
  : >"$work/driver-$name.log"  # emptied first: a driver before's ready line would pass for this one's
  python3 "$here/gnome/gnome_shell.py" serve "$shell_fifo" >>"$work/driver-$name.log" 2>&1 &
  shell_procs+=($!)
  wait_for 10 grep -q ready "$work/driver-$name.log" ||
    fail "no shell driver: $(cat "$work/driver-$name.log")"
  pids+=("${shell_procs[@]}")
  gs key:1 >/dev/null  # Escape: out of the overview the shell starts in
}
desktop() { env "${desktop_env[@]}" "$@"; }
gs() {  # (also from subshells: the reply's name is the caller's own)
  local reply status=0
  reply=$(mktemp -u "$work/reply.XXXXXX")
  echo "$reply $*" >"$shell_fifo"
  wait_for 60 test -e "$reply" || fail "the shell driver did not answer $*"
  cat "$reply"
  [ "$(tail -n 1 "$reply")" = done ] || status=1
  rm -f "$reply"
  return $status
}
session_shot() { gs "screenshot:$shots/$1.png" >/dev/null; }
batch='#5D60E4'  # the two icons' colours
single='#0D9488'
double_click() { gs "onto:$1" click:272 sleep:80 click:272 >/dev/null; }
# in_picture NAME COLOUR CROP: whether the colour is in that part of the picture.
in_picture() {
  [ "$(convert "$shots/$1.png" -crop "$3" +repage -fuzz 10% -fill black +opaque "$2" \
    -fill white -opaque "$2" -format '%@' info: 2>/dev/null | cut -dx -f1)" -gt 4 ]
}
# window_box NAME: WIDTHxHEIGHT+X+Y of a Qt window's light grey on the picture.
window_box() {  # (the largest such area: a banner's light text is none)
  convert "$shots/$1.png" -crop 1280x768+0+32 +repage -fuzz 2% -fill black +opaque '#EFEFEF' \
    -fill white -opaque '#EFEFEF' -define connected-components:verbose=true \
    -define connected-components:area-threshold=5000 -connected-components 8 null: |
    awk '/srgba?\(255,255,255/ && $4 > best {best = $4; box = $2}
      END {split(box, b, /[x+]/); print b[1] "x" b[2] "+" b[3] "+" b[4] + 32}'
}
# whole_on_screen NAME: on a picture taken now, the window is inside the screen, below the
# top bar, and at least as large as its content must be. (A window just mapped may not be
# drawn yet: it is looked at again for a while.)
drawn_whole() {
  local w h x y
  session_shot "$1"
  IFS='x+' read -r w h x y <<<"$(window_box "$1")"
  echo "${w}x$h+$x+$y" >"$work/box"
  [ "$w" -ge 380 ] && [ "$h" -ge 120 ] && [ "$x" -ge 0 ] && [ "$y" -ge 32 ] &&
    [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ]
}
whole_on_screen() {
  wait_for 10 drawn_whole "$1" || fail "$1: a window is not whole on the screen: $(cat "$work/box")"
}
focused() { gs focus | head -n 1; }
title_of() { gs windows | awk -F' \\| ' -v id="$1" '$1 == id {print $2}'; }

# The desktop user's shell, in English. Tavrin is that user's too: the shell's screenshots land
# in its home.
start_shell english "$work/desktop"
desktop gsettings set org.gnome.Shell.Extensions.GSConnect name "Tavrin's computer"

# Our GSConnect and the peer's, each in its namespace; they meet and pair.
gs_call() {  # gs_call BUS PATH INTERFACE.METHOD ARGUMENTS...
  local bus=$1 path=$2 method=$3
  shift 3
  DBUS_SESSION_BUS_ADDRESS=$bus gdbus call --session -d org.gnome.Shell.Extensions.GSConnect \
    -o "$path" -m "$method" "$@"
}
root=/org/gnome/Shell/Extensions/GSConnect
quiet_bus peer
peer_bus=$(head -n 1 "$work/peer.address")
mkdir -p "$work/peer"
peer_env=(HOME="$work/peer" XDG_CONFIG_HOME="$work/peer/.config"
  XDG_DATA_HOME="$work/peer/.local/share" XDG_CACHE_HOME="$work/peer/.cache"
  DBUS_SESSION_BUS_ADDRESS="$peer_bus" NO_AT_BRIDGE=1)
ip netns exec "${net}b" env "${peer_env[@]}" /usr/libexec/dconf-service >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
env "${peer_env[@]}" gsettings set org.gnome.Shell.Extensions.GSConnect name "Peer G"
ip netns exec "${net}b" env "${peer_env[@]}" gjs "$gsconnect/service/daemon.js" \
  >"$work/peer-gsconnect.log" 2>&1 &
peer_gsconnect=$!
pids+=($!)
ip netns exec "${net}a" env "${desktop_env[@]}" NO_AT_BRIDGE=1 gjs "$gsconnect/service/daemon.js" \
  >"$work/gsconnect.log" 2>&1 &
pids+=($!)
gs_up() { gs_call "$1" "$root" org.freedesktop.DBus.ObjectManager.GetManagedObjects >/dev/null; }
wait_for 20 gs_up "$DBUS_SESSION_BUS_ADDRESS" || fail "our GSConnect did not start"
wait_for 20 gs_up "$peer_bus" || fail "the peer's GSConnect did not start"
device_on() {  # device_on BUS: the object path of the one device that GSConnect knows there
  gs_call "$1" "$root" org.freedesktop.DBus.ObjectManager.GetManagedObjects |
    grep -o "objectpath '[^']*'" | head -n 1 | cut -d"'" -f2 | grep .
}
paired_on() { gs_call "$1" "$root" org.freedesktop.DBus.ObjectManager.GetManagedObjects |
  grep -q "'Paired': <true>"; }
connect_peer() {
  gs_call "$DBUS_SESSION_BUS_ADDRESS" "$root" org.gtk.Actions.Activate connect \
    "[<'lan://$peers:1716'>]" '{}' >/dev/null
  wait_for 5 device_on "$DBUS_SESSION_BUS_ADDRESS"
}
wait_for 30 connect_peer || fail "GSConnect did not reach the peer: $(tail -3 "$work/gsconnect.log")"
wait_for 10 device_on "$peer_bus" || fail "the peer does not know us"
gs_call "$DBUS_SESSION_BUS_ADDRESS" "$(device_on "$DBUS_SESSION_BUS_ADDRESS")" \
  org.gtk.Actions.Activate pair '[]' '{}' >/dev/null
sleep 1
gs_call "$peer_bus" "$(device_on "$peer_bus")" org.gtk.Actions.Activate pair '[]' '{}' >/dev/null
wait_for 10 paired_on "$DBUS_SESSION_BUS_ADDRESS" || fail "GSConnect did not pair with the peer"

# Tavrin, as GNOME would start it.
run_tavrin() {
  env -i HOME="$home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    DBUS_SYSTEM_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=GNOME \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${session_env[@]}" "$tavrin" >>"$work/tavrin.log" 2>&1 &
  app=$!
  pids+=($app)
}
no_alert_shown() { texts >/dev/null && ! grep -q . "$work/texts"; }
mkdir -p "$support" "$home/Shots"
printf '~/Shots' >"$support/folder.txt"

# 1. The first launch: the welcome says what a click is on this host, and takes the keyboard.
run_tavrin
wait_for 20 shows "Tavrin is running" || fail "no welcome: $(texts)"
grep -qF "batch: double-click to send new screenshots" "$work/texts" ||
  fail "the welcome does not say double-click: $(cat "$work/texts")"
grep -qF "In single mode, double-clicking the icon also switches back" "$work/texts" ||
  fail "the welcome's way back does not say double-click"
# GNOME 43 has no GlobalShortcuts portal (here none at all): Tavrin adds a custom shortcut of
# GNOME's for the key, which is free, and the welcome names it.
grep -qF "Switch modes with Ctrl + Super + A, or right-click the Tavrin icon in the panel." \
  "$work/texts" || fail "the welcome does not name the hot key: $(cat "$work/texts")"
custom=$(desktop gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)
[ "$custom" = "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavrin/']" ] ||
  fail "the custom shortcuts are: $custom"
tavrin_shortcut() {
  desktop gsettings get org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavrin/ "$1"
}
[ "$(tavrin_shortcut binding)" = "'<Control><Super>a'" ] || fail "bound to $(tavrin_shortcut binding)"
[ "$(tavrin_shortcut command)" = "\"'$tavrin' --switch-mode\"" ] || fail "runs $(tavrin_shortcut command)"
whole_on_screen 1-welcome
# Mutter gives a new window the keyboard unless the user has just used it elsewhere (here the
# Escape that closed the overview): then a click on it does, as for any window.
if [ "$(title_of "$(focused)")" != Tavrin ]; then
  IFS='x+' read -r _ h x y <<<"$(window_box 1-welcome)"
  gs "at:$((x + 12)),$((y + h / 2))" click:272 sleep:200 >/dev/null
fi
wait_for 5 test "$(title_of "$(focused)")" = Tavrin ||
  fail "the welcome cannot have the keyboard: $(gs focus windows)"
gs key:28 >/dev/null  # Return
wait_for 5 no_alert_shown || fail "Return did not close the welcome"
# The key switches the mode through GNOME's media keys, and back.
gs down:29 down:125 key:30 up:125 up:29 >/dev/null  # Ctrl + Super + A
wait_for 5 mode_is single || fail "Ctrl + Super + A did not switch: $(tail -3 "$work/media-keys-english.log")"
gs down:29 down:125 key:30 up:125 up:29 >/dev/null
wait_for 5 mode_is multi || fail "Ctrl + Super + A did not switch back"

# 2. A double click on the icon offers the screenshot; it goes to the peer through GSConnect.
convert -size 320x200 xc:'#cc6633' "$home/Shots/Screenshot from 2026-12-31 16-00-00.png"
# (The icon may wait for the switch's banner to leave the top bar.)
wait_for 15 double_click "$batch" || fail "no batch icon in the top bar"
wait_for 10 shows "Send 1 screenshot to:" || fail "a double click did not offer it: $(texts)"
grep -qxF "Peer G — GSConnect" "$work/texts" || fail "the peer is not offered: $(cat "$work/texts")"
whole_on_screen 2-send-window
# The compositor places it (top left); a click on the device, then the keyboard to Send.
IFS='x+' read -r _ _ x y <<<"$(window_box 2-send-window)"
gs "at:$((x + 80)),$((y + 145))" click:272 sleep:300 key:15 sleep:100 key:57 >/dev/null
received="$work/peer/Downloads/Screenshot from 2026-12-31 16-00-00.png"
wait_for 30 cmp -s "$home/Shots/Screenshot from 2026-12-31 16-00-00.png" "$received" ||
  fail "the peer did not receive the screenshot byte for byte: $(texts) $(ls "$work/peer/Downloads" 2>&1)"
wait_for 5 grep -qF "Screenshot from 2026-12-31 16-00-00.png" "$support/sent.json" ||
  fail "the send is not in sent.json"
wait_for 5 no_alert_shown || fail "the send window stayed: $(texts)"

# 2b. Batches: every file reaches the peer whole, and only then is it recorded. (Sizes from
# GNOME_E2E_BATCHES, to send many in a row by hand: "2 7 20 2 7 20 ...", with a pause.)
batch_runs=0
if [ -n "${E2E_DEBUG_LOG:-}" ]; then  # when each of GSConnect's notices came
  dbus-monitor "interface='org.gtk.Notifications'" >"$work/notices-profile.log" 2>&1 &
  pids+=($!)
fi
all_arrived() {
  for f in "$@"; do
    cmp -s "$f" "$work/peer/Downloads/$(basename "$f")" || return 1
  done
}
offer_batch() {  # offer_batch COUNT SIZE: COUNT new screenshots, offered by a double click
  local i
  batch_runs=$((batch_runs + 1))
  batch_files=()
  for ((i = 1; i <= $1; i++)); do
    batch_files+=("$home/Shots/Screenshot from 2026-12-31 17-$(printf %02d $batch_runs)-$(printf %02d "$i").png")
    convert -size "$2" "plasma:fractal" -seed "$((batch_runs * 100 + i))" "${batch_files[-1]}"
  done
  wait_for 15 double_click "$batch" || fail "no batch icon for batch $batch_runs"
  wait_for 10 shows "Send $1 screenshots to:" || fail "batch $batch_runs was not offered: $(texts)"
}
send_to_peer() {
  atspi choose "Peer G — GSConnect" && atspi press Send || fail "could not send: $(texts)"
}
for count in ${GNOME_E2E_BATCHES:-7}; do
  # GSConnect 54 keeps each upload's listening port (1739-1764, 26 of them) until its garbage
  # collector runs: more than 26 files within a minute or so fail in GSConnect itself. Those
  # are told and not recorded; GNOME_E2E_PAUSE=90 lets its ports come back between batches.
  [ "$batch_runs" -gt 0 ] && sleep "${GNOME_E2E_PAUSE:-0}"
  offer_batch "$count" 320x200
  [ "$batch_runs" = 1 ] && whole_on_screen 2b-batch-window
  started=$SECONDS
  send_to_peer
  wait_for $((30 + 5 * count)) all_arrived "${batch_files[@]}" ||
    fail "batch $batch_runs ($count) did not arrive whole: $(ls "$work/peer/Downloads" 2>&1 | wc -l) files there"
  wait_for 10 no_alert_shown || fail "the send window stayed: $(texts)"
  for f in "${batch_files[@]}"; do
    grep -qF "$(basename "$f")" "$support/sent.json" || fail "$(basename "$f") is not in sent.json"
  done
  echo "batch $batch_runs: $count screenshots arrived whole and are recorded ($((SECONDS - started)) s)"
done

# 2c. The peer goes away in the middle of a batch: what arrived is recorded, the rest is not,
# and the notice says so (its first line, all a banner shows, that not all went). Large
# pictures, so that the batch is still under way.
offer_batch 8 1920x1080
: >"$work/notices"
dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/notices" 2>/dev/null &
monitor=$!
pids+=($monitor)
sleep 0.5
send_to_peer
wait_for 30 all_arrived "${batch_files[0]}" || fail "the first large screenshot did not arrive"
kill "$peer_gsconnect"
told() { plain <"$work/notices" >"$work/notices.plain"
  grep -qE "Sent [0-7] of 8 screenshots to Peer G" "$work/notices.plain" &&
  grep -qF "Peer G went out of GSConnect's reach while it was sending." "$work/notices.plain"; }
wait_for 20 told || fail "the notice does not say what was not sent: $(grep -A1 Tavrin "$work/notices" | tail -4)"
session_shot 2c-peer-gone
arrived=0
for f in "${batch_files[@]}"; do
  if all_arrived "$f"; then arrived=$((arrived + 1)); continue; fi
  ! grep -qF "$(basename "$f")" "$support/sent.json" ||
    fail "$(basename "$f") did not arrive but is in sent.json"
done
[ "$arrived" -lt 8 ] || fail "the whole batch arrived before the peer went"
echo "the peer went after $arrived of 8: the rest is not recorded, the notice says so"
kill "$monitor" 2>/dev/null || true

# 3. The mode switch from the menu: the shell's banner at the top, while the window in use
# keeps the focus and the keys; the menu follows the mode. (The shell shows one banner at a
# time: the confirmation may wait behind the send's own and GSConnect's.)
banner=500x76+390+36
# The shell keeps a banner up while the user is idle: the pointer moves a little, as a hand on
# the mouse does, while a banner is looked for.
picture_moving() { gs at:700,600 at:702,601 "screenshot:$shots/$1.png" >/dev/null; }
banner_shows() { picture_moving "$1" && in_picture "$1" "$2" "$banner"; }
# (Its right end, beside the window to work in, whose dark grey is close to the banner's.)
no_banner() { picture_moving banners && ! in_picture banners '#3F3F3F' 240x76+645+36; }
wait_for 30 no_banner || fail "the banners after the send stay on"
"$helpers/click_target" --window >"$work/target.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q shown "$work/target.out" || fail "no window to work in"
sleep 0.5
target=$(focused)
[ "$(title_of "$target")" = "click target" ] || fail "the window to work in has no focus"
gs "onto:$batch" click:273 sleep:600 at:1000,171 sleep:500 click:272 >/dev/null
wait_for 5 mode_is single || fail "the menu did not switch to single mode"
wait_for 8 banner_shows 3-switched "$single" || fail "no banner with the single-mode icon"
icon_is() { session_shot icon && in_picture icon "$1" 1280x32+0+0; }
wait_for 2 icon_is "$single" || fail "the status icon did not turn to single mode"
[ "$(focused)" = "$target" ] || fail "the confirmation took the focus"
gs key:44 >/dev/null  # z
wait_for 3 grep -q "key z" "$work/target.out" || fail "a key after the switch did not reach the window"
gone() { ! banner_shows 4-after "$single"; }
wait_for 10 gone || fail "the banner stayed"
gs menu >"$work/menu"
grep -qxF "Switch to batch (send a bunch at once)" "$work/menu" ||
  fail "the menu did not follow the mode: $(cat "$work/menu")"

# 4. In single mode a double click offers the way back, in this host's words.
double_click "$single" || fail "no single icon in the top bar"
wait_for 10 shows "Single mode is on" || fail "no single-mode alert: $(texts)"
grep -qF "screenshots with one double-click;" "$work/texts" ||
  fail "the alert does not say double-click: $(cat "$work/texts")"
atspi press "Switch to batch" || fail "no Switch to batch"
wait_for 5 mode_is multi || fail "the alert did not switch back"
gs menu >"$work/menu"
grep -qxF "Switch to single (the send window pops up per shot)" "$work/menu" ||
  fail "the menu did not follow the way back: $(cat "$work/menu")"

# 5. Two switches while the first banner is up: it is replaced, not followed by a second one.
wait_for 30 no_banner || fail "a banner stays on"
switch() { gs "onto:$1" click:273 sleep:600 at:1000,171 sleep:500 click:272 >/dev/null; }
switch "$batch"
wait_for 8 banner_shows 5-first "$single" || fail "no banner after the first switch"
switch "$single"
wait_for 5 mode_is multi || fail "the second switch did not switch"
wait_for 1 banner_shows 5-replaced "$batch" || fail "the banner was not replaced by the second"

# 6. Screenshots taken as a user takes them (Print, then Enter in the shell's screenshot UI),
# with Tavrin following the shell's own folder. In single mode Tavrin offers each a second or
# two after it lands, and --check counts it: shell_screenshot NAME FOLDER (under the home).
# in_session TEXT: Tavrin's text in the session's language, from its catalogues.
in_session() {
  env "${session_env[@]}" TEXTDOMAINDIR="$(dirname "$tavrin")/locale" gettext -d tavrin -- "$1"
}
shell_screenshot() {
  local name=$1 folder=$home/$2 file took report
  touch "$work/mark"
  sleep 1.1  # the screenshot is newer than the mark
  gs key:99 sleep:1500 >/dev/null
  session_shot "$name-screenshot-ui"
  gs key:28 >/dev/null
  taken() { find "$home" -newer "$work/mark" -name '*.png' -not -path '*/.cache/*' | grep .; }
  wait_for 10 taken || fail "$name: the shell saved no screenshot: $(ls -R "$home" | head -20)"
  file=$(taken | head -n 1)
  [ "$(dirname "$file")" = "$folder" ] || fail "$name: the shell saved $file, not in $folder"
  wait_for 5 shows "$(in_session "Send {count} screenshot to:" | sed 's/{count}/1/')" ||
    fail "$name: $file was not offered: $(texts)"
  took=$(offered_after "$file" "$support") || fail "$name: not recorded as offered"
  [ "$took" -le 2500 ] || fail "$name: offered $took ms after it landed"
  grep -qxF "$(basename "$file")" "$work/texts" || fail "$name: another file was offered: $(cat "$work/texts")"
  whole_on_screen "$name-offered"
  report=$(env -i HOME="$home" PATH="$PATH" XDG_CURRENT_DESKTOP=GNOME "${session_env[@]}" \
    "$tavrin" --check)
  grep -qx "Screenshot folder: $folder" <<<"$report" || fail "$name: --check reads: $report"
  grep -qx "Ready to send now: 1" <<<"$report" || fail "$name: --check reads: $report"
  echo "$name: $(basename "$file") offered $took ms after it landed"
  shot_file=$file
  atspi press "$(in_session Cancel)" || fail "no Cancel"
  wait_for 5 no_alert_shown || fail "the send window stayed"
}
# This home has no user-dirs.dirs: GLib has no Pictures folder, so the shell saves in
# ~/Screenshots, which its first screenshot makes.
rm "$support/folder.txt"
wait_for 30 no_banner || fail "a banner stays on"
switch "$batch"
wait_for 5 mode_is single || fail "the menu did not switch to single mode"
wait_for 30 no_banner || fail "a banner stays on"
shell_screenshot 6-english-without-login Screenshots
kill "$app"
wait "$app" 2>/dev/null || true

# 7. Shell sessions of their own, each with a home of its own, in English and in German, made
# as a login makes it (xdg-user-dirs-update) or not: the shell saves in its translated folder
# under GLib's Pictures, else under the home, with its translated name. (A private copy of the
# German locale: the machine needs none.)
mkdir -p "$work/locales"
localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" 2>/dev/null ||
  [ -e "$work/locales/de_DE.UTF-8/LC_CTYPE" ] || fail "localedef could not make de_DE.UTF-8"
# session_case NAME LANG LOGIN(yes|no) FOLDER NAME-PREFIX
session_case() {
  local name=$1 login=$3 folder=$4 prefix=$5 language=(LANG="$2" LOCPATH="$work/locales")
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  mkdir -p "$work/$name"
  if [ "$login" = yes ]; then
    env HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/.config" "${language[@]}" xdg-user-dirs-update
    [ -d "$work/$name/${folder%%/*}" ] || fail "$name: the login made other folders: $(ls "$work/$name")"
  fi
  start_shell "$name" "$work/$name" "${language[@]}"
  mkdir -p "$support"
  echo 1 >"$support/welcomed.txt"
  echo 1 >"$support/login-registered.txt"
  printf single >"$support/mode.txt"
  run_tavrin
  wait_for 20 icon_is "$single" || fail "$name: no single icon in the shell's top bar"
  shell_screenshot "7-$name" "$folder"
  [[ "$(basename "$shot_file")" == "$prefix "*.png ]] || fail "$name: the shell named it $shot_file"
}
session_case english-after-login C.UTF-8 yes Pictures/Screenshots "Screenshot from"
session_case german-after-login de_DE.UTF-8 yes Bilder/Bildschirmfotos "Bildschirmfoto vom"
session_case german-without-login de_DE.UTF-8 no Bildschirmfotos "Bildschirmfoto vom"

# The AppIndicator extension turned on after Tavrin started: Tavrin says there is no status area
# yet, and its icon is in the top bar within 2 s of the extension's coming.
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
shell_extensions="['$(basename "$gsconnect")']" start_shell late-area "$work/late-area"
mkdir -p "$support"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
printf single >"$support/mode.txt"
run_tavrin
wait_for 20 shows "Tavrin has no place to show its icon" || fail "no word of the missing area: $(texts)"
atspi press OK || fail "no OK"
desktop gsettings set org.gnome.shell enabled-extensions "['$appindicator', '$(basename "$gsconnect")']"
wait_for 20 bus_has org.kde.StatusNotifierWatcher || fail "the extension did not start"
wait_for 2 icon_is "$single" || fail "the icon did not come within 2 s of the status area"
session_shot 8-late-area
echo "1 passed, 0 failed"
