#!/usr/bin/env bash
# The real program sending to the Quick Share test phone (tests/quickshare/quickshare_phone.py),
# which sits in a network namespace of its own behind a veth pair and answers mDNS as a phone
# does: found by its name, the code shown in the window is the phone's, a batch arrives byte for
# byte and is recorded; each refusal or cancel has its words and records nothing; single mode
# sends to a phone that publishes no name; a phone that scans the window's QR code gets the
# screenshots without another choice; the fast init beacon is on at BlueZ while the window looks;
# a phone that stops reading or never confirms gets nothing recorded, and one that ends its
# frames with the last chunk at offset 0 gets its files.
# Phones are found through Avahi while it runs, and by Tavrin's own mDNS after it stops.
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
# BlueZ with one powered adapter that advertises: python-dbusmock's, with the advertising
# manager as BlueZ documents it.
start_bus system system_bus
DBUS_SYSTEM_BUS_ADDRESS=$system_bus /usr/bin/python3 -m dbusmock --system \
  --template "$here/dbus/bluez5_advertising.py" >"$work/bluez.log" 2>&1 &
pids+=($!)
bluez() { DBUS_SYSTEM_BUS_ADDRESS=$system_bus dbus-send --system --print-reply --dest=org.bluez / "$@"; }
wait_for 10 bluez org.bluez.Mock.AddAdapter string:hci0 string:Laptop >/dev/null ||
  fail "no BlueZ: $(cat "$work/bluez.log")"
# The desktop's mDNS: avahi-daemon on the same system bus, on the phone's network alone (its pid
# file in a folder of its own, apart from any other avahi-daemon's).
cat >"$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=${phone_net}a
[wide-area]
enable-wide-area=no
[publish]
disable-publishing=yes
CONF
DBUS_SYSTEM_BUS_ADDRESS=$system_bus unshare -m sh -c 'mkdir -p /run/avahi-daemon &&
  mount -t tmpfs tmpfs /run/avahi-daemon &&
  exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-rlimits' avahi "$work/avahi.conf" \
  >"$work/avahi.log" 2>&1 &
avahi_pid=$!
pids+=($avahi_pid)
avahi_runs() { DBUS_SYSTEM_BUS_ADDRESS=$system_bus dbus-send --system --print-reply \
  --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetVersionString >/dev/null 2>&1; }
wait_for 10 avahi_runs || fail "no avahi-daemon: $(cat "$work/avahi.log")"
# Whether Tavrin holds mDNS's port itself (its own mDNS) rather than asking Avahi.
own_mdns() { ss -ulpn 'sport = :5353' | grep -q '"tavrin-desktop"'; }

# The service data of the beacons BlueZ holds, one hex line each.
beacons() {
  DBUS_SYSTEM_BUS_ADDRESS=$system_bus /usr/bin/python3 -c '
import dbus
ads = dbus.SystemBus().get_object("org.bluez", "/").Advertisements(
    "/org/bluez/hci0", dbus_interface="org.bluez.Mock")
for ad in ads:
    for uuid, data in ad["ServiceData"].items():
        print(ad["Type"], uuid, bytes(data).hex())'
}

# Each case starts the phone anew, on the same port: the one a case lists is where the last
# one listened, until the new one's answer replaces it, and a send in between would go nowhere.
phone_pid=
phone_port=47123
phone() {
  [ -z "$phone_pid" ] || { kill "$phone_pid" 2>/dev/null; wait "$phone_pid" 2>/dev/null || true; }
  # Emptied before it starts: the ready line of the phone before would say it listens.
  : >"$work/phone.log"
  : >"$work/phone.out"
  mkdir -p "$work/received"
  ip netns exec "$phone_net" python3 "$here/quickshare/quickshare_phone.py" --listen "$theirs" \
    --address "$theirs" --port "$phone_port" --save "$work/received" --log "$work/phone.log" "$@" \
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
! own_mdns || fail "Tavrin looks with its own mDNS although Avahi runs"
# While the window looks, the fast init beacon is on: FE2C, model FC128E, NOTIFY.
beacons | grep -Eq '^broadcast 0000fe2c-0000-1000-8000-00805f9b34fb fc128e0042(00){9}[0-9a-f]{20}$' ||
  fail "no fast init beacon while the window looks: $(beacons)"
choose
wait_for 10 phone_saw "code " || fail "no handshake: $(cat "$work/phone.log")"
code=$(awk '/^code /{print $2; exit}' "$work/phone.log")
wait_for 5 shows "Check that Pixel 8 shows this code:" && shows "$code" &&
  shows "Waiting for Pixel 8 to accept…" ||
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
wait_for 3 test -z "$(beacons)" || fail "the beacon stayed after the window closed: $(beacons)"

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

# 3. With a batch of two: no room on the phone; nobody decides there in time; its person
# cancels in the middle of the files; and the faults of a real receiver: one that stops reading
# after the first file (its TCP window closed), one that takes every byte and never confirms.
# Each has its alert, and nothing is recorded.
screenshot "Screenshot 3b.png" '#3366cc-#112244'
first=$(stat -c %s "$home/Shots/Screenshot 3.png")
for case in "--answer no-space|Pixel 8 has no room for the screenshots" \
  "--answer timeout|Nobody accepted on Pixel 8 in time" \
  "--answer cancel-during-transfer|Pixel 8 cancelled the transfer" \
  "--stop-reading-after $first|Pixel 8 stopped taking the screenshots" \
  "--never-confirm|Pixel 8 stopped answering"; do
  n=$((${n:-0} + 1))
  # shellcheck disable=SC2086  # the phone's options, split
  phone --mdns "Pixel 8" ${case%%|*}
  cp "$support/sent.json" "$work/sent-before.json"
  offer
  choose
  # (a phone that stops reading is let go after 15 s without progress)
  wait_for 45 alert_window || fail "no alert for ${case%%|*}: $(cat "$work/phone.log")"
  texts >/dev/null
  grep -qF "${case#*|}" "$work/texts" || fail "${case%%|*}: the alert reads: $(cat "$work/texts")"
  shot "3-$n"
  dismiss_alert
  cmp -s "$support/sent.json" "$work/sent-before.json" ||
    fail "${case%%|*}: sent.json changed: $(cat "$support/sent.json")"
done

# 4. Tavrin's Cancel while the phone's person decides: the phone is told, nothing is recorded.
phone --mdns "Pixel 8" --decide-after 60
offer
choose
code_shown() { shows "Check that Pixel 8 shows this code:"; }
wait_for 10 code_shown || fail "no code: $(cat "$work/texts")"
atspi press Cancel || fail "could not press Cancel"
wait_for 5 no_device_window || fail "the send window stayed after Cancel"
wait_for 5 phone_saw closed || fail "the phone was not told: $(cat "$work/phone.log")"
sleep 0.5
no_alert || fail "an alert after Cancel"
! sent_holds "Screenshot 3.png" || fail "a cancelled screenshot was recorded as sent"

# 4b. Messages the phone did not sign: the send stops, in its own words. Then a phone that
# withdraws its service while the window is open drops out of it.
phone --mdns "Pixel 8" --answer bad-signature
offer
choose
wait_for 15 alert_window || fail "no alert after the bad signature: $(cat "$work/phone.log")"
texts >/dev/null
grep -qF "Messages that did not come from Pixel 8 arrived, so the send stopped" "$work/texts" ||
  fail "the alert reads: $(cat "$work/texts")"
dismiss_alert
! sent_holds "Screenshot 3.png" || fail "the screenshot was recorded after a bad signature"
phone --mdns "Pixel 9" --withdraw-after 4
offer_to "Pixel 9 — Quick Share"
wait_for 10 phone_saw withdrawn || fail "the phone did not withdraw"
gone_from_window() { texts >/dev/null && ! grep -qF "Pixel 9 — Quick Share" "$work/texts"; }
wait_for 5 gone_from_window || fail "the withdrawn phone is still listed: $(cat "$work/texts")"
shot 4b-withdrawn
atspi press Cancel || fail "could not press Cancel"
wait_for 5 no_device_window || fail "the send window stayed after Cancel"

# 4c. A phone that ends its own frames with the empty last chunk at offset 0, as receivers of
# other makes do, gets the batch, recorded.
phone --mdns "Pixel 8" --last-chunk-at-zero
offer
choose
wait_for 15 sent_holds "Screenshot 3b.png" || fail "the offset-0 phone's batch is not recorded: $(cat "$work/phone.log")"
for name in "Screenshot 3.png" "Screenshot 3b.png"; do
  sum=$(sha256sum "$home/Shots/$name" | cut -d' ' -f1)
  phone_saw "received $name sha256=$sum" || fail "$name did not arrive whole: $(cat "$work/phone.log")"
done
sent_holds "Screenshot 3.png" || fail "only part of the offset-0 phone's batch is recorded"
wait_for 5 no_device_window || fail "the send window stayed after the send"

# 5. Without Avahi, Tavrin's own mDNS finds the phones. Single mode, and a phone that publishes no
# name: listed by its host, and a new screenshot sent to it as soon as it lands.
kill "$avahi_pid"
wait_for 5 eval '! avahi_runs' || fail "avahi-daemon did not stop"
phone --mdns-nameless
run_tavrin --switch-mode || fail "no switch to single mode"
wait_for 5 mode_is single || fail "not in single mode"
screenshot "Screenshot 4.png" '#9933cc-#331144'
wait_for 8 device_window_shown || fail "no send window for the new screenshot"
wait_for 10 shows "android-test-phone — Quick Share" || fail "the nameless phone is not listed: $(cat "$work/texts")"
own_mdns || fail "Tavrin does not look with its own mDNS without Avahi: $(ss -ulpn)"
shot 5-nameless
choose
wait_for 15 sent_holds "Screenshot 4.png" || fail "the single screenshot is not recorded: $(cat "$work/phone.log")"
sum=$(sha256sum "$home/Shots/Screenshot 4.png" | cut -d' ' -f1)
phone_saw "received Screenshot 4.png sha256=$sum" || fail "it did not arrive whole: $(cat "$work/phone.log")"

# 6. A phone that is not listed scans the window's QR code: it then advertises the code's token,
# and the screenshots go to it without another choice, with the proof of the code's key. The
# code is read off a screenshot of the window, as a phone's camera would.
run_tavrin --switch-mode || fail "no switch back to batch mode"
wait_for 5 mode_is multi || fail "not in batch mode"
phone  # no mDNS yet: nothing lists it
screenshot "Screenshot 5.png" '#cc3366-#441122'
xdotool mousemove --window "$icon" 10 12 click 1
wait_for 5 device_window_shown || fail "no send window after a click"
atspi press "Android phone not listed?" || fail "no button for the QR code"
read_code() {
  import -window "$(device_window)" "$work/window.png" 2>/dev/null &&
    zbarimg --quiet --raw "$work/window.png" >"$work/qr.txt" 2>/dev/null
}
wait_for 5 read_code || fail "no QR code in the window: $(cat "$work/texts")"
cp "$work/window.png" "$shots/6-qr-code.png"
url=$(head -1 "$work/qr.txt")
[[ $url == https://quickshare.google/qrcode#key=* ]] || fail "the QR code holds $url"
phone --mdns "Pixel 8" --qr-url "$url"
wait_for 15 sent_holds "Screenshot 5.png" || fail "the scanning phone got nothing: $(cat "$work/phone.log")"
sum=$(sha256sum "$home/Shots/Screenshot 5.png" | cut -d' ' -f1)
phone_saw "received Screenshot 5.png sha256=$sum" || fail "it did not arrive whole: $(cat "$work/phone.log")"
phone_saw "the code's proof holds" || fail "no proof of the code: $(cat "$work/phone.log")"

# 7. In single mode, a phone whose name is hidden scans the code: it is listed by the name it
# sealed for this computer, and the new screenshot goes to it. A phone advertising an older
# window's code gets nothing.
run_tavrin --switch-mode || fail "no switch to single mode"
wait_for 5 mode_is single || fail "not in single mode"
phone --mdns-nameless --qr-url "$url" --qr-hidden-name "Ana’s Pixel"
screenshot "Screenshot 6.png" '#66cc33-#224411'
wait_for 8 device_window_shown || fail "no send window for the new screenshot"
atspi press "Android phone not listed?" || fail "no button for the QR code"
wait_for 5 read_code || fail "no QR code in the window"
fresh=$(head -1 "$work/qr.txt")
[ "$fresh" != "$url" ] || fail "the window shows the old code again"
sleep 2
! phone_saw "request id=" || fail "Tavrin connected to the phone that scanned an old code"
phone --mdns-nameless --qr-url "$fresh" --qr-hidden-name "Ana’s Pixel"
wait_for 10 shows "Ana’s Pixel — Quick Share" || fail "not listed by its sealed name: $(cat "$work/texts")"
wait_for 15 sent_holds "Screenshot 6.png" || fail "the single screenshot is not recorded: $(cat "$work/phone.log")"
sum=$(sha256sum "$home/Shots/Screenshot 6.png" | cut -d' ' -f1)
phone_saw "received Screenshot 6.png sha256=$sum" || fail "it did not arrive whole: $(cat "$work/phone.log")"
echo "1 passed, 0 failed"
