#!/usr/bin/env bash
# The real program in a Plasma Wayland session: KWin's virtual (headless) session with its
# global-shortcut service, the desktop portal with its KDE backend, a status-area host, all on
# a private session bus; keys and clicks through KWin's fake input, pictures through KWin's
# ScreenShot2, texts through the accessibility bus; last, screenshots taken with Spectacle.
# Skips (77) without KWin.
#   wayland_e2e.sh PATH/TO/tavrin SHOT-FOLDER HELPERS-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "wayland_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
helpers=$3
kwin=$(command -v kwin_wayland) || { echo "no kwin_wayland: skipped"; exit 77; }
command -v spectacle >/dev/null || { echo "wayland_e2e.sh: spectacle is missing (scripts/install-deps)"; exit 1; }
E2E_NO_X=1
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
unset DISPLAY

# The installed KWin carries a file capability that a sandbox may not grant: run a plain copy.
install -m0755 "$kwin" "$work/kwin_wayland"
export XDG_RUNTIME_DIR=$work/run
export WAYLAND_DISPLAY=tavrin-e2e-$$
session=()  # this phase's processes: compositor, services, Tavrin

# start_session KWIN-HOME: a new bus with a compositor on it.
start_session() {
  for p in "${session[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${session[@]}"; do wait "$p" 2>/dev/null || true; done
  session=()
  quiet_bus bus
  session+=($bus_pid)
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
  HOME=$1 XDG_CONFIG_HOME=$1/.config KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM=offscreen \
    "$work/kwin_wayland" --virtual --socket "$WAYLAND_DISPLAY" --width 1280 --height 800 \
    --scale "${scale:-1}" --no-lockscreen >"$work/kwin.log" 2>&1 &
  session+=($!)
  pids+=($!)
  wait_for 20 bus_has org.kde.kglobalaccel || fail "KWin did not start: $(tail -5 "$work/kwin.log")"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  session+=($!)
  pids+=($!)
  : >"$work/sni.out"  # emptied first: the ready line of a host before would pass for this one's
  python3 "$here/wayland/sni_host.py" serve "$work/items" >>"$work/sni.out" 2>&1 &
  session+=($!)
  pids+=($!)
  wait_for 10 grep -q ready "$work/sni.out" || fail "no status-area host"
  rm -f "$work/items"
}
python3() { /usr/bin/python3 "$@"; }
kwin_shot() { timeout 10 /usr/bin/python3 "$here/wayland/kwin_screenshot.py" "$shots/$1.png"; }
session_shot() { kwin_shot "$@"; }
keys() { "$helpers/fake_input" "$@"; }
hot_key() { keys keydown 29 keydown 125 keydown 30 keyup 30 keyup 125 keyup 29; }
invoke() {  # (a call that asks for no reply is ignored by the service)
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel /component/tavrin \
    org.kde.kglobalaccel.Component.invokeShortcut string:switch-mode >/dev/null
}
sni() { python3 "$here/wayland/sni_host.py" "$work/items" "$@"; }
no_alert_shown() { texts >/dev/null && ! grep -q . "$work/texts"; }
ok() {
  atspi press OK || fail "could not press OK"
  wait_for 5 no_alert_shown || fail "the alert stayed"
}

# run_tavrin [VAR=VALUE...]: Tavrin in this session, as the desktop would start it.
run_tavrin() {
  env -i HOME="$home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    DBUS_SYSTEM_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=KDE \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@" "$tavrin" >>"$work/tavrin.log" 2>&1 &
  app=$!
  session+=($app)
  pids+=($app)
  wait_for 15 test -s "$work/items" || fail "the status icon did not register"
}
quit_tavrin() {
  sni choose "Quit Tavrin" || fail "no Quit in the menu"
  wait_for 10 bash -c "! kill -0 $app 2>/dev/null" || fail "Quit did not end Tavrin"
}

mkdir -p "$support" "$home/Shots"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
printf '~/Shots' >"$support/folder.txt"

# 1. Plasma as installed: KWin holds Meta+Ctrl+A. Tavrin offers once to take it; "Leave it"
# changes nothing, and Tavrin runs without a hot key.
kwin_key() {  # the keys of KWin's "Activate Window Demanding Attention", as kglobalaccel has them
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
    org.kde.KGlobalAccel.shortcut array:string:kwin,"Activate Window Demanding Attention",KWin,"Activate Window Demanding Attention" |
    grep -Eo 'int32 [0-9-]+' | xargs
}
start_session "$work/kwin-default"
run_tavrin
wait_for 10 shows "Ctrl + Super + A is taken" || fail "no word that the key is taken: $(texts)"
grep -qF 'System Settings > Shortcuts' "$work/texts" || fail "the alert does not say where"
kwin_shot 1-key-taken
kwin_before=$(kwin_key)
[ -n "$kwin_before" ] && [ "$kwin_before" != "int32 0" ] || fail "KWin's action has no key: $kwin_before"
atspi press "Leave it" || fail "no Leave it"
wait_for 5 no_alert_shown || fail "the alert stayed"
[ -e "$support/hot-key-taken.txt" ] || fail "not noted as told"
hot_key
sleep 1
[ ! -e "$support/mode.txt" ] || fail "the taken key switched the mode"
[ "$(kwin_key)" = "$kwin_before" ] || fail "Leave it changed KWin's key: $(kwin_key)"
quit_tavrin
run_tavrin
sleep 2
no_alert_shown || fail "told again at the next launch: $(texts)"
quit_tavrin
rm "$support/hot-key-taken.txt"

# 1b. "Give the key to Tavrin": the key moves from KWin's action to Tavrin's, and switches.
run_tavrin
wait_for 10 shows "Ctrl + Super + A is taken" || fail "no offer of the key: $(texts)"
atspi press "Give the key to Tavrin" || fail "no Give the key to Tavrin"
wait_for 5 no_alert_shown || fail "the alert stayed"
sleep 1
hot_key
tavrin_key() {
  dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
    org.kde.KGlobalAccel.shortcut array:string:tavrin,switch-mode,Tavrin,"Switch the send mode" |
    grep -Eo 'int32 [0-9-]+' | xargs
}
wait_for 5 mode_is single || fail "the given key did not switch (KWin's: $(kwin_key); Tavrin's: $(tavrin_key))"
[ "$(kwin_key)" = "int32 0" ] || [ -z "$(kwin_key)" ] || fail "KWin's action still has $(kwin_key)"
quit_tavrin
rm -f "$support/hot-key-taken.txt" "$support/mode.txt"

# 2. Ctrl+Super+A free (KWin's own shortcut given no key): the hot key, the overlay, the icon.
mkdir -p "$work/kwin-free/.config"
printf '[kwin]\nActivate Window Demanding Attention=none,Meta+Ctrl+A,Activate Window Demanding Attention\n' \
  >"$work/kwin-free/.config/kglobalshortcutsrc.seed"
cp "$work/kwin-free/.config/kglobalshortcutsrc.seed" "$work/kwin-free/.config/kglobalshortcutsrc"
start_session "$work/kwin-free"
"$helpers/click_target" >"$work/target.out" 2>&1 &  # the window beneath
session+=($!)
pids+=($!)
wait_for 10 grep -q shown "$work/target.out" || fail "no window to click"
# The status icons installed in the icon theme, as the package installs them.
for size in 16 22 24 32 48; do
  mkdir -p "$work/share/icons/hicolor/${size}x$size/apps"
  for icon in multi single; do
    cp "$here/../resources/sizes/icon-$icon-$size.png" \
      "$work/share/icons/hicolor/${size}x$size/apps/tavrin-$icon.png"
  done
done
run_tavrin XDG_DATA_DIRS="$work/share:/usr/share"
sleep 1
no_alert_shown || fail "an alert at launch: $(texts)"
# The panel is given the theme's name for the icon, so an icon theme can restyle it.
[ "$(sni property IconName)" = tavrin-multi ] || fail "icon name: $(sni property IconName)"
mode_writes() { stat -c '%i %Y.%y' "$support/mode.txt" 2>/dev/null || echo none; }
writes_of_hold() {  # how many switches holding Ctrl+Super+A for 1.5 s makes
  local seen=$work/writes
  mode_writes >"$seen"
  (for _ in $(seq 100); do mode_writes >>"$seen"; sleep 0.02; done) &
  local sampler=$!
  # One client presses and releases: KWin's fake keys are per client.
  keys keydown 29 keydown 125 keydown 30 sleep 1500 keyup 30 keyup 125 keyup 29
  wait "$sampler"
  sleep 0.3
  mode_writes >>"$seen"
  echo $(($(sort -u "$seen" | wc -l) - 1))
}
switches=$(writes_of_hold)
[ "$switches" -eq 1 ] || fail "holding Ctrl+Super+A switched $switches times"
mode_is single || fail "the hot key did not switch to single mode"
sleep 1.5  # the overlay goes
invoke
wait_for 5 mode_is multi || fail "invokeShortcut did not switch back to batch mode"

# The overlay: bottom centre, 90 px above the usable area, a click and a key go beneath.
plate() {  # the overlay's box on the picture: WIDTHxHEIGHT+X+Y of what is blue or teal
  convert "$shots/$1.png" -fuzz 12% -fill white -opaque '#5F60E5' -opaque '#0C8B7F' \
    -fill black +opaque white -format '%@' info:
}
# pictured NAME: a picture of the workspace in which the overlay is drawn.
pictured() { kwin_shot "$1" && [ "$(plate "$1")" != "0x0+$(identify -format '%w+%h' "$shots/$1.png")" ]; }
check_plate() {  # check_plate PICTURE BOTTOM [SCALE]: in points; the picture is in pixels
  local box w h x y s=${3:-1}
  box=$(plate "$1")
  IFS='x+' read -r w h x y <<<"$box"
  [ "$h" -ge $((50 * s)) ] && [ "$h" -le $((60 * s)) ] || fail "$1: no overlay plate ($box)"
  [ $((y + h)) -ge $((($2 - 2) * s)) ] && [ $((y + h)) -le $((($2 + 2) * s)) ] ||
    fail "$1: the overlay ends at $((y + h)) pixels, not $2 points ($box)"
  [ $((x + w / 2)) -ge $((638 * s)) ] && [ $((x + w / 2)) -le $((642 * s)) ] ||
    fail "$1: not centred ($box)"
  echo "$((x + w / 2)) $((y + h / 2))"
}
sleep 1.5
invoke
wait_for 5 mode_is single || fail "no switch"
wait_for 8 pictured 2-overlay || fail "no overlay on the picture"
centre=$(check_plate 2-overlay 710)
# A click and an X (KWin gives the pointer to the surface beneath after the move settles).
keys move ${centre% *} ${centre#* } sleep 100 press 272 sleep 50 release 272 keydown 45 keyup 45
sleep 0.5
grep -q "press ${centre% *} ${centre#* }" "$work/target.out" ||
  fail "the click on the overlay did not reach the window beneath: $(cat "$work/target.out")"
grep -q "key x" "$work/target.out" || fail "the key did not reach the window beneath"
# Without a layer shell (GNOME), the overlay is an ordinary window: where the compositor puts
# it, it still lets the click and the key through.
sleep 1.5
"$helpers/window_overlay" >"$work/window-overlay.out" 2>&1 &
window_overlay=$!
pids+=($window_overlay)
wait_for 10 grep -q shown "$work/window-overlay.out" || fail "no window overlay"
wait_for 8 pictured 2b-window-overlay || fail "the window overlay is not on the picture"
centre=$(plate 2b-window-overlay | awk -F'[x+]' '{print int($3 + $1 / 2), int($4 + $2 / 2)}')
keys move ${centre% *} ${centre#* } sleep 100 press 272 sleep 50 release 272 keydown 21 keyup 21
sleep 0.5
grep -q "press ${centre% *} ${centre#* }" "$work/target.out" ||
  fail "a click on the window overlay did not reach the window beneath: $(cat "$work/target.out")"
grep -q "key y" "$work/target.out" || fail "the window overlay took the key"
kill "$window_overlay"
sleep 1.5
"$helpers/reserve_panel" 40 >"$work/panel.out" 2>&1 &
session+=($!)
pids+=($!)
wait_for 10 grep -q ready "$work/panel.out" || fail "no panel"
invoke
wait_for 5 mode_is multi || fail "no switch"
wait_for 8 pictured 3-overlay-above-panel || fail "no overlay on the picture"
check_plate 3-overlay-above-panel 670 >/dev/null

# The status icon: a click sends (batch), a middle click forces, the menu works.
sleep 1.5
sni activate
wait_for 5 shows "No screenshots in the last 5 minutes" || fail "Activate did not send"
kwin_shot 4-activate
ok
sni secondary
wait_for 5 shows "No screenshots in the last 60 minutes" || fail "SecondaryActivate did not force"
ok
# With a screenshot and a device, a click opens the send window (Cancel sends nothing).
python3 "$here/dbus/mock_nearby.py" --log "$work/mock.log" --kdeconnect \
  --kde-devices "abc:Test Phone" >"$work/mock.out" 2>&1 &
session+=($!)
pids+=($!)
wait_for 10 grep -q ready "$work/mock.out" || fail "the KDE Connect stand-in did not start"
convert -size 320x200 xc:'#cc6633' "$home/Shots/Screenshot 1.png"
sleep 0.5
sni activate
wait_for 5 shows "Send 1 screenshot to:" || fail "no send window after a click: $(texts)"
grep -qxF "Screenshot 1.png" "$work/texts" || fail "the send window does not show the screenshot"
kwin_shot 5-send-window
atspi press Cancel || fail "no Cancel"
wait_for 5 no_alert_shown || fail "the send window stayed"
sni menu >"$work/menu"
grep -qxF "Batch: send screenshots from the last 5 minutes" "$work/menu" ||
  fail "the menu reads: $(sni menu)"
sni choose "Switch to single (the send window pops up per shot)"
wait_for 5 mode_is single || fail "the menu did not switch to single mode"
[ "$(sni property IconName)" = tavrin-single ] || fail "icon name: $(sni property IconName)"
# The host never said the menu closed (as GNOME's does not): its next look is still current.
sni menu >"$work/menu"
grep -qxF "Switch to batch (send a bunch at once)" "$work/menu" ||
  fail "the menu did not follow the mode: $(cat "$work/menu")"
sni property ToolTip >"$work/tooltip"
grep -qF "Tavrin — single" "$work/tooltip" || fail "tooltip: $(cat "$work/tooltip")"
quit_tavrin

# 3. Elsewhere: the desktop portal's GlobalShortcuts (here with KDE's backend).
mkdir -p "$work/kwin-portal/.config"
cp "$work/kwin-free/.config/kglobalshortcutsrc.seed" "$work/kwin-portal/.config/kglobalshortcutsrc"
start_session "$work/kwin-portal"
mkdir -p "$work/portals"
cp /usr/share/xdg-desktop-portal/portals/kde.portal "$work/portals/"
portal_env=(HOME="$work/kwin-portal" XDG_CONFIG_HOME="$work/kwin-portal/.config"
  XDG_CURRENT_DESKTOP=KDE XDG_DESKTOP_PORTAL_DIR="$work/portals")
portal_kde=$(ls /usr/lib/*/libexec/xdg-desktop-portal-kde /usr/libexec/xdg-desktop-portal-kde \
  2>/dev/null | head -n 1) || true
[ -n "$portal_kde" ] || fail "no xdg-desktop-portal-kde"
env "${portal_env[@]}" QT_QPA_PLATFORM=wayland "$portal_kde" >"$work/xdpk.log" 2>&1 &
session+=($!)
pids+=($!)
wait_for 10 bus_has org.freedesktop.impl.portal.desktop.kde || fail "no KDE portal backend"
env "${portal_env[@]}" /usr/libexec/xdg-desktop-portal -r >"$work/xdp.log" 2>&1 &
session+=($!)
pids+=($!)
wait_for 10 bus_has org.freedesktop.portal.Desktop || fail "no desktop portal"
printf multi >"$support/mode.txt"
run_tavrin XDG_CURRENT_DESKTOP=GNOME
sleep 2
switches=$(writes_of_hold)
[ "$switches" -eq 1 ] || fail "through the portal, holding the key switched $switches times"
mode_is single || fail "the portal's shortcut did not switch the mode"
quit_tavrin

# 4. A screen at twice the pixels: the overlay keeps its place in points, drawn in pixels.
mkdir -p "$work/kwin-scaled/.config"
cp "$work/kwin-free/.config/kglobalshortcutsrc.seed" "$work/kwin-scaled/.config/kglobalshortcutsrc"
scale=2 start_session "$work/kwin-scaled"
run_tavrin
sleep 1
invoke
wait_for 5 mode_is multi || fail "no switch on the scaled screen"
wait_for 8 pictured 6-overlay-scaled || fail "no overlay on the picture"
check_plate 6-overlay-scaled 710 2 >/dev/null
quit_tavrin

# 5. Screenshots taken with Spectacle as a user takes them, in a home made as a login makes it
# (xdg-user-dirs-update) and in one without: Tavrin in single mode offers each a second or two
# after it lands in Spectacle's own folder, and --check counts it.
spectacle_case() {  # spectacle_case LOGIN(yes|no)
  home=$work/spectacle-$1
  support=$home/.local/share/Pelmora
  mkdir -p "$support"
  [ "$1" = yes ] && HOME=$home XDG_CONFIG_HOME=$home/.config xdg-user-dirs-update
  echo 1 >"$support/welcomed.txt"
  echo 1 >"$support/login-registered.txt"
  printf single >"$support/mode.txt"
  rm -f "$work/items"
  run_tavrin
  sleep 1
  touch "$work/mark"
  sleep 1.1  # the screenshot is newer than the mark
  env -i HOME="$home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" LANG=C.UTF-8 \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=KDE \
    timeout 30 spectacle --background --nonotify --fullscreen >>"$work/spectacle.log" 2>&1 ||
    fail "Spectacle failed: $(tail -3 "$work/spectacle.log")"
  local file took report
  file=$(find "$home" -newer "$work/mark" -name '*.png' -not -path '*/.cache/*' | head -n 1)
  [[ "$file" == "$home/Pictures/Screenshot_"*.png ]] ||
    fail "login $1: Spectacle saved '$file', not in ~/Pictures"
  wait_for 5 shows "Send 1 screenshot to:" || fail "login $1: $file was not offered: $(texts)"
  took=$(offered_after "$file" "$support") || fail "login $1: not recorded as offered"
  [ "$took" -le 2500 ] || fail "login $1: offered $took ms after it landed"
  grep -qxF "$(basename "$file")" "$work/texts" || fail "another file was offered: $(cat "$work/texts")"
  kwin_shot "7-spectacle-login-$1"
  report=$(env -i HOME="$home" PATH="$PATH" XDG_CURRENT_DESKTOP=KDE "$tavrin" --check)
  grep -qx "Screenshot folder: $home/Pictures" <<<"$report" || fail "--check reads: $report"
  grep -qx "Ready to send now: 1" <<<"$report" || fail "--check reads: $report"
  echo "Spectacle, login $1: offered $took ms after it landed"
  atspi press Cancel || fail "no Cancel"
  wait_for 5 no_alert_shown || fail "the send window stayed"
  quit_tavrin
}
spectacle_case yes
spectacle_case no

# 6. A status area that comes after Tavrin (a panel started later, GNOME's extension turned on):
# Tavrin says there is none, and its icon appears once there is one.
sni_pid=$(pgrep -f "sni_host.py serve $work/items")
kill "$sni_pid"
wait_for 5 bash -c "! kill -0 $sni_pid 2>/dev/null" || fail "the status-area host stayed"
rm -f "$work/items"
env -i HOME="$home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" \
  WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
  DBUS_SYSTEM_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=KDE \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$tavrin" >>"$work/tavrin.log" 2>&1 &
app=$!
session+=($app)
pids+=($app)
wait_for 15 shows "Tavrin has no place to show its icon" || fail "no word of the missing area: $(texts)"
ok
python3 "$here/wayland/sni_host.py" serve "$work/items" >"$work/sni-later.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q ready "$work/sni-later.out" || fail "no later status-area host"
wait_for 2 test -s "$work/items" || fail "the icon did not come when the status area came"
quit_tavrin
echo "1 passed, 0 failed"
