#!/usr/bin/env bash
# Idle memory of Tavrin beside the other status-area programs installed here (Flameshot, KDE
# Connect's indicator), all started together on one display with one status-area host and one
# session bus, each measured once its icon is in the panel and it has settled: resident
# memory, what only it holds (private: of that, written is its own heap and relocations), and
# its proportional share (PSS). Debian's Flameshot and indicator share Qt 5 between them;
# Tavrin alone maps Qt 6, so its Qt pages count as its private ones.
#   beside_tray_programs.sh PATH/TO/tavrin [SECONDS-TO-SETTLE]
set -euo pipefail
tavrin=$1
settle=${2:-10}
shots=
source "$(dirname "$0")/../tests/e2e/lib.sh"

start_panel
start_bus session session_bus
mkdir -p "$support" "$home/Shots"
echo 1 >"$support/welcomed.txt"
echo 1 >"$support/login-registered.txt"
printf '~/Shots' >"$support/folder.txt"
# Flameshot at its lightest: without the greeting it shows at each start.
mkdir -p "$home/.config/flameshot"
printf '[General]\nshowStartupLaunchMessage=false\n' >"$home/.config/flameshot/flameshot.ini"

# Each as the session would start it: the same home, display and buses.
in_session() {
  env -i HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/run" PATH="$PATH" \
    DBUS_SESSION_BUS_ADDRESS="$session_bus" DBUS_SYSTEM_BUS_ADDRESS=disabled: "$@"
}
# name|command|process name (as /proc/PID/comm has it)
programs=("Tavrin|$tavrin|tavrin-desktop")
command -v flameshot >/dev/null && programs+=("Flameshot|flameshot|flameshot")
command -v kdeconnect-indicator >/dev/null &&
  programs+=("KDE Connect indicator|kdeconnect-indicator|kdeconnect-indi")
for entry in "${programs[@]}"; do
  IFS='|' read -r _ command _ <<<"$entry"
  in_session $command >/dev/null 2>&1 &
  pids+=($!)
done

# The process of this session's home by its name.
process_of() {
  local p
  for p in $(pgrep -x "$1"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "HOME=$home" && echo "$p" && return
  done
  return 1
}
icons_in_panel() {  # the icons embedded in the panel: named windows two levels below it
  [ "$(xwininfo -root -tree | grep -cE '^ {11}0x[0-9a-f]+ "')" -ge "${#programs[@]}" ]
}
wait_for 30 icons_in_panel || fail "not every program has its icon in the panel"
sleep "$settle"

printf '%-24s %10s %12s %12s %10s\n' "idle, side by side" "resident" "private" "written" "PSS"
for entry in "${programs[@]}"; do
  IFS='|' read -r name _ process <<<"$entry"
  p=$(process_of "$process") || fail "$name is not running"
  awk -v name="$name" '/^Rss:/{r=$2} /^Pss:/{s=$2} /^Private_(Clean|Dirty):/{v+=$2}
    /^Private_Dirty:/{d=$2}
    END{printf "%-24s %7.1f MB %9.1f MB %9.1f MB %7.1f MB\n", name, r/1024, v/1024, d/1024, s/1024}' \
    "/proc/$p/smaps_rollup"
done
