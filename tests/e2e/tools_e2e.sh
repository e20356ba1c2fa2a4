#!/usr/bin/env bash
# Screenshots taken with the real tools, as a user takes them, on Xvfb: Xfce's screenshooter
# (its first use, through its dialog, and with -s DIR) and Flameshot (untouched, and with a
# fixed savePath), each in a home of its own made as a login makes it (xdg-user-dirs-update)
# and without that. Tavrin in single mode must offer each screenshot a second or two after it
# lands, and `--check` count it.
#   tools_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "tools_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
for tool in xfce4-screenshooter flameshot xdg-user-dirs-update; do
  command -v "$tool" >/dev/null || { echo "tools_e2e.sh: $tool is missing (scripts/install-deps)"; exit 1; }
done
source "$(dirname "$0")/lib.sh"
start_bus session session_bus

# as_user COMMAND...: the tool run by the user of the current home, on this display and bus.
as_user() {
  env -i HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" PATH="$PATH" LANG=C.UTF-8 \
    DBUS_SESSION_BUS_ADDRESS="$session_bus" XDG_CURRENT_DESKTOP="$desktop" "$@"
}
newest_png() { find "$home" -newer "$work/mark" -name '*.png' -not -path '*/.cache/*' | head -n 1; }
landed() { [ -n "$(newest_png)" ]; }

# case NAME DESKTOP LOGIN(yes|no) EXPECTED-FOLDER(relative to the home, . for the home) TOOL...
case_number=0
tool_pids=()
case_() {
  local name=$1 login=$3 expected=$4
  desktop=$2
  shift 4
  case_number=$((case_number + 1))
  home=$work/home$case_number
  support=$home/.local/share/Pelmora
  mkdir -p "$home" "$support"
  [ "$login" = yes ] && HOME=$home XDG_CONFIG_HOME=$home/.config xdg-user-dirs-update
  echo 1 >"$support/welcomed.txt"
  echo 1 >"$support/login-registered.txt"
  printf single >"$support/mode.txt"
  E2E_WRAP="env XDG_CURRENT_DESKTOP=$desktop LANG=C.UTF-8" run_tavrin &
  local app=$!
  pids+=($app)
  wait_for 15 tray_icon || fail "$name: no status icon"
  sleep 1
  touch "$work/mark"
  sleep 1.1  # the screenshot is newer than the mark
  "$@"
  wait_for 15 landed || fail "$name: the tool saved nothing"
  local file took
  file=$(newest_png)
  [ "$(dirname "$file")" = "$(cd "$home/$expected" && pwd)" ] ||
    fail "$name: the tool saved $file, not in ~/$expected"
  wait_for 5 device_window_shown || fail "$name: $file was not offered"
  took=$(offered_after "$file" "$support") ||
    fail "$name: not recorded as offered: $(ls -la "$support"; cat "$support/prompted.json" 2>&1)"
  [ "$took" -le 2500 ] || fail "$name: offered $took ms after it landed"
  local report
  report=$(env -i HOME="$home" PATH="$PATH" XDG_CURRENT_DESKTOP="$desktop" "$tavrin" --check)
  grep -qx "Ready to send now: 1" <<<"$report" || fail "$name: --check reads: $report"
  echo "$name: offered $took ms after it landed in ~/$expected"
  shot "$case_number-$(tr ' ' - <<<"$name")"
  # (The program is the child of the shell that started it.)
  kill $(pgrep -P "$app") "$app" "${tool_pids[@]}" 2>/dev/null || true
  tool_pids=()
  wait "$app" 2>/dev/null || true
  wait_for 5 no_device_window || fail "$name: Tavrin did not end"
}

# The screenshooter's first use asks what to do (Save is chosen), then where (its folder is
# proposed): Return takes both.
xfce_first_use() {
  as_user xfce4-screenshooter -f >>"$work/tools.log" 2>&1 &
  tool_pids+=($!)
  wait_for 10 xdotool search --onlyvisible --name "Screenshot" || fail "no screenshooter dialog"
  sleep 1
  xdotool key --clearmodifiers Return
  sleep 1.5
  xdotool key --clearmodifiers Return
}
xfce_into() {  # -s DIR: its save dialog opens in DIR
  mkdir -p "$home/$1"
  as_user xfce4-screenshooter -f -s "$home/$1" >>"$work/tools.log" 2>&1 &
  tool_pids+=($!)
  wait_for 10 xdotool search --onlyvisible --name "Save screenshot as" || fail "no save dialog"
  sleep 1
  xdotool key --clearmodifiers Return
}
flameshot_full() {  # untouched, it asks where (its folder proposed): Return saves
  as_user flameshot full >>"$work/tools.log" 2>&1 </dev/null &
  tool_pids+=($!)  # (it stays after saving: ended with the case)
  [ "${1:-}" = fixed ] && return
  wait_for 15 xdotool search --onlyvisible --name "Save" || fail "no Flameshot save dialog"
  sleep 1
  xdotool key --clearmodifiers Return
}
flameshot_fixed() {  # a savePath the user chose in its settings
  mkdir -p "$home/$1" "$home/.config/flameshot"
  printf '[General]\nsavePath=%s\nsavePathFixed=true\n' "$home/$1" >"$home/.config/flameshot/flameshot.ini"
  flameshot_full fixed
}

case_ "screenshooter first use after a login" XFCE yes Pictures xfce_first_use
case_ "screenshooter first use without user dirs" XFCE no . xfce_first_use
case_ "screenshooter into a folder" XFCE yes "Pictures/Mine" xfce_into "Pictures/Mine"
case_ "flameshot untouched after a login" XFCE yes Pictures flameshot_full
case_ "flameshot untouched without user dirs" LXQt no . flameshot_full
case_ "flameshot with its save path" XFCE no "Shots" flameshot_fixed Shots
echo "1 passed, 0 failed"
