#!/usr/bin/env bash
# The real program sending to the Quick Share test phone (tests/quickshare/quickshare_phone.py),
# which sits in a network namespace of its own behind a veth pair and answers mDNS as a phone
# does: found by its name, the code shown in the window is the phone's, a batch arrives byte for
# byte and is recorded; a refusal records nothing.
#   quickshare_e2e.sh PATH/TO/tavrin SHOT-FOLDER
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x
trap 'echo "quickshare_e2e.sh: a command failed at line $LINENO" >&2' ERR
tavrin=$1
shots=$2
here=$(cd "$(dirname "$0")/.." && pwd)
source "$(dirname "$0")/lib.sh"

phone_namespace
start_desktop_services

phone_pid=
phone() {
  [ -z "$phone_pid" ] || { kill "$phone_pid" 2>/dev/null; wait "$phone_pid" 2>/dev/null || true; }
  : >"$work/phone.log"
  mkdir -p "$work/received"
  ip netns exec "$phone_net" python3 "$here/quickshare/quickshare_phone.py" --listen "$theirs" \
    --address "$theirs" --save "$work/received" --log "$work/phone.log" "$@" \
    >"$work/phone.out" 2>>"$work/phone.err" &
  phone_pid=$!
  pids+=($phone_pid)
  wait_for 10 grep -q '^ready' "$work/phone.out" || fail "the phone did not start: $(cat "$work/phone.err")"
}
phone_saw() { grep -qF "$1" "$work/phone.log"; }

sender_home
run_tavrin &
pids+=($!)
wait_for 15 tray_icon || fail "no status icon"
icon=$(tray_icon)

offer() { offer_to "Pixel 8 — Quick Share"; }

# 1. A batch of two, accepted after its person has looked for 3 s: the window shows the code
# the phone shows while it waits.
phone --mdns "Pixel 8" --decide-after 3
screenshot "Screenshot 1.png" '#3399cc-#113344'
screenshot "Screenshot 2.png" '#cc9933-#443311'
offer
shot 1-listed
choose
wait_for 10 phone_saw "code " || fail "no handshake: $(cat "$work/phone.log")"
code=$(awk '/^code /{print $2; exit}' "$work/phone.log")
wait_for 5 shows "Check that Pixel 8 shows $code. Waiting for Pixel 8 to accept…" ||
  fail "the window does not show the phone's code $code: $(cat "$work/texts")"
shot 1b-code
wait_for 15 sent_holds "Screenshot 2.png" || fail "the batch is not in sent.json: $(cat "$work/phone.log")"
for name in "Screenshot 1.png" "Screenshot 2.png"; do
  sum=$(sha256sum "$home/Shots/$name" | cut -d' ' -f1)
  phone_saw "received $name sha256=$sum" || fail "$name did not arrive whole: $(cat "$work/phone.log")"
done
phone_saw "disconnected safely" || fail "no safe disconnect: $(cat "$work/phone.log")"
! phone_saw refused || fail "the phone refused something: $(cat "$work/phone.log")"
wait_for 5 no_device_window || fail "the send window stayed after the send"

# 2. Its person declines: the window says so and nothing is recorded.
phone --mdns "Pixel 8" --answer decline
screenshot "Screenshot 3.png" '#33cc99-#114433'
offer
choose
wait_for 15 alert_window || fail "no alert after the refusal: $(cat "$work/phone.log")"
texts >/dev/null
grep -qF "Pixel 8 declined the screenshots" "$work/texts" || fail "the alert reads: $(cat "$work/texts")"
shot 2-declined
dismiss_alert
! sent_holds "Screenshot 3.png" || fail "a declined screenshot was recorded as sent"
echo "1 passed, 0 failed"
