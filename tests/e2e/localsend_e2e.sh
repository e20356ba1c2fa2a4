#!/usr/bin/env bash
# The real program sending to a LocalSend phone across two network namespaces joined by a
# veth pair, on Xvfb, driven as a person would. The phone is tests/localsend/localsend_device
# (written from the protocol's document; no LocalSend app runs here), started again for each
# thing its person does: takes all (v1.18, then v1.17 in single mode), declines, is busy, asks
# for a PIN, cancels, is hidden by the network and added by its address; an impostor that claims the phone's fingerprint; and Tavrin's own Cancel
# while the person decides.
#   localsend_e2e.sh PATH/TO/tavrin SHOT-FOLDER PATH/TO/localsend_device
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "localsend_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
device=$3
source "$(dirname "$0")/lib.sh"

phone_namespace
start_desktop_services

# phone [OPTION...]: the phone, started again as its person will answer; its log is
# $work/phone.log, what it received is in $work/received.
phone_pid=
phone() {
  [ -z "$phone_pid" ] || { kill "$phone_pid" 2>/dev/null; wait "$phone_pid" 2>/dev/null || true; }
  : >"$work/phone.log"
  mkdir -p "$work/received"
  ip netns exec "$phone_net" "$device" --identity "$work/phone-identity" --into "$work/received" \
    --log "$work/phone.log" "$@" 2>>"$work/phone.err" &
  phone_pid=$!
  pids+=($phone_pid)
  wait_for 10 grep -q '^ready' "$work/phone.log" || fail "the phone did not start: $(cat "$work/phone.err")"
}
phone_saw() { grep -qxF "$1" "$work/phone.log"; }

sender_home

run_tavrin &
pids+=($!)
wait_for 15 tray_icon || fail "no status icon"
icon=$(tray_icon)

# offer: a click, and the send window lists the phone; send_to_phone: chosen, Send.
offer() { offer_to "Pixel 8 (Pixel) — LocalSend"; }
alerts=0
failed_with() {  # the alert after a failed send reads TEXT; it is dismissed
  wait_for 10 alert_window || fail "no alert for: $1"
  wait_for 5 shows "$1" || fail "the alert reads: $(cat "$work/texts")"
  shot "alert-$((++alerts))"
  dismiss_alert
}

# 1. A phone that the network hides (its multicast never arrives): the window says what the
# device and the network need, and the phone is added by its address.
phone --not-found
screenshot "Screenshot 0.png" '#3399cc-#113344'
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 device_window_shown || fail "no send window after a click"
wait_for 8 shows "No device answers yet.\nOpen LocalSend on the phone or computer: it must be on \
the same network as this computer, and a firewall here must let LocalSend's port 53317 through \
(UDP and TCP). A device it still cannot find can be added by its address.\nAn Android phone \
appears through Quick Share when its Quick Share visibility is set to Everyone and it is on the \
same Wi-Fi as this computer, or once it scans the code under \"Android phone not listed?\"." || fail "no word that no device answers: $(cat "$work/texts")"
atspi press "Add by address…" || fail "could not press Add by address…"
wait_for 5 named_window_shown "Tavrin: add a device by its address" || fail "no address dialog"
xdotool type --delay 30 "$theirs"
shot 1-address
xdotool key --clearmodifiers Return
wait_for 8 shows "Pixel 8 (Pixel) — LocalSend" || fail "the phone was not added: $(cat "$work/texts")"
phone_saw register || fail "the phone was not asked who it is"
shot 1b-added
w=$(device_window)
xdotool windowfocus "$w" 2>/dev/null || true
xdotool key --clearmodifiers space
sleep 0.2
xdotool key --clearmodifiers Tab space
wait_for 10 sent_holds "Screenshot 0.png" || fail "the phone added by address did not get it"
cmp "$home/Shots/Screenshot 0.png" "$work/received/Screenshot 0.png"

# 2. A batch of two arrives whole, in both versions: v1.18 (registers over HTTPS, wants
# Tavrin's certificate), v1.17 (replies on the multicast group, asks for none).
batch=1
for version in v1.18 v1.17; do
  if [ $version = v1.18 ]; then phone; else phone --v1.17; fi
  first="Screenshot $batch.png" second="Screenshot $((batch + 1)).png"
  screenshot "$first" '#3366cc-#112244'
  sleep 1.1
  screenshot "$second" '#cc6633-#442211'
  offer
  shot "2-$version-listed"
  press_send
  wait_for 10 sent_holds "$second" || fail "the $version batch is not in sent.json: $(cat "$work/phone.log")"
  for f in "$first" "$second"; do
    cmp "$home/Shots/$f" "$work/received/$f" || fail "$f did not arrive byte for byte ($version)"
  done
  phone_saw "no certificate" && fail "Tavrin connected without its certificate"
  wait_for 5 notified "Sent 2 screenshots to Pixel 8 (Pixel)" || fail "no notification ($version)"
  batch=$((batch + 10))
done

# 3. The phone asks for its PIN: a dialog, the wrong one, then the right one.
phone --pin 4711
screenshot "Screenshot 3.png" '#33cc66-#114422'
offer
choose
wait_for 10 named_window_shown "Tavrin: PIN for Pixel 8" || fail "no PIN dialog"
shot 3-pin
wait_for 5 shows "Pixel 8 asks for its PIN (shown in its LocalSend):" || fail "the dialog reads: $(cat "$work/texts")"
xdotool type --delay 50 1234
xdotool key --clearmodifiers Return
wait_for 10 shows "That PIN was not right. Pixel 8 asks for its PIN (shown in its LocalSend):" ||
  fail "a wrong PIN was not told: $(cat "$work/texts")"
xdotool type --delay 50 4711
xdotool key --clearmodifiers Return
wait_for 10 sent_holds "Screenshot 3.png" || fail "the right PIN did not send"
cmp "$home/Shots/Screenshot 3.png" "$work/received/Screenshot 3.png"

# 4. Refusals, each in its own words, and nothing recorded as sent.
screenshot "Screenshot 4.png" '#cc3366-#441122'
for refusal in "403|Pixel 8 declined the screenshots" \
  "409|Pixel 8 is receiving from another device right now; try again when it is done"; do
  phone --prepare "${refusal%%|*}"
  offer
  press_send
  failed_with "${refusal#*|}"
  ! sent_holds "Screenshot 4.png" || fail "a refused screenshot was recorded as sent"
done

# 5. The person cancels while the second file goes: the first arrived and is recorded, the
# second is not; the notice says so, and names the reason.
phone --cancel-at-file 1
screenshot "Screenshot 5.png" '#6633cc-#221144'
offer
press_send
wait_for 10 notified "Sent 1 of 2 screenshots to Pixel 8 (Pixel)" ||
  fail "no notice of the part that went: $(DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history 2>/dev/null | grep -o '"data" : "[^"]*"' | head -3)"
DBUS_SESSION_BUS_ADDRESS=$session_bus dunstctl history | plain | grep -F "Pixel 8 cancelled the transfer" >/dev/null ||
  fail "the notice does not name the reason"
phone_saw "person cancelled" || fail "the phone's person did not cancel"
sent_holds "Screenshot 4.png" || fail "the screenshot that arrived is not recorded"
! sent_holds "Screenshot 5.png" || fail "a cancelled screenshot was recorded as sent"
no_alert || fail "an alert beside the notice"

# 6. Tavrin's Cancel while the person decides: the phone is told and the offer dropped; nothing
# is said or kept.
phone --decide-after 60000
offer
choose
wait_for 10 shows "Waiting for Pixel 8 to accept…" || fail "no waiting word: $(cat "$work/texts")"
shot 6-waiting
atspi press Cancel || fail "could not press Cancel"
wait_for 5 no_device_window || fail "the send window stayed"
wait_for 5 phone_saw abandoned || fail "the phone still has the offer: $(cat "$work/phone.log")"
wait_for 5 phone_saw cancel || fail "the phone was not told: $(cat "$work/phone.log")"
sleep 0.5
no_alert || fail "an alert after Cancel"

# 6b. Tavrin's Cancel while a file goes up (the phone holds its answer): the phone is told, and
# nothing unanswered is recorded as sent.
phone --answer-upload-after 60000
screenshot "Screenshot 7.png" '#cc9933-#443311'
offer
choose
wait_for 10 grep -q '^received ' "$work/phone.log" || fail "no upload began: $(cat "$work/phone.log")"
wait_for 5 shows "File 1 of 2" || fail "the window does not say which file goes: $(cat "$work/texts")"
shot 6b-uploading
atspi press Cancel || fail "could not press Cancel"
wait_for 5 no_device_window || fail "the send window stayed"
wait_for 5 phone_saw cancel || fail "the phone was not told of the cancel: $(cat "$work/phone.log")"
! sent_holds "Screenshot 7.png" || fail "a cancelled screenshot was recorded as sent"
sleep 0.5
no_alert || fail "an alert after Cancel"

# 7. An impostor that claims the phone's fingerprint (v1.17 announces it without proof):
# nothing goes to it.
fingerprint=$(awk '/^ready/{print $2; exit}' "$work/phone.log")
kill "$phone_pid"; wait "$phone_pid" 2>/dev/null || true; phone_pid=
mkdir -p "$work/impostor"
: >"$work/phone.log"
ip netns exec "$phone_net" "$device" --v1.17 --identity "$work/impostor-identity" \
  --into "$work/impostor" --log "$work/phone.log" --claim "$fingerprint" 2>>"$work/phone.err" &
phone_pid=$!
pids+=($phone_pid)
wait_for 10 grep -q '^ready' "$work/phone.log" || fail "the impostor did not start"
offer
press_send
failed_with "Pixel 8 is not the device it announced: its certificate is another"
phone_saw offer && fail "the impostor got the offer"
[ -z "$(ls "$work/impostor")" ] || fail "the impostor received a file"

# 8. Single mode, in both versions: a new screenshot is offered on its own and arrives.
xdotool key --clearmodifiers ctrl+super+a
wait_for 5 mode_is single || fail "no switch to single mode"
for version in v1.17 v1.18; do
  if [ $version = v1.18 ]; then phone; else phone --v1.17; fi
  file="Screenshot 6 $version.png"
  screenshot "$file" '#66cc33-#224411'
  wait_for 6 device_window_shown || fail "no send window for the new screenshot ($version)"
  wait_for 8 shows "Pixel 8 (Pixel) — LocalSend" || fail "the $version phone is not listed"
  shot "8-single-$version"
  press_send
  wait_for 10 sent_holds "$file" || fail "the single-mode offer is not in sent.json ($version)"
  cmp "$home/Shots/$file" "$work/received/$file"
  wait_for 5 no_device_window || fail "the send window stayed ($version)"
  sleep 1  # the next screenshot is a new one, after the follow-up look
done
echo "1 passed, 0 failed"
