#!/usr/bin/python3
"""Links two kdeconnectd on one host (loopback): each is told the other's address, and they
are paired through their own D-Bus calls. Prints, for the first daemon, the id of the second.
With --shares-within SECONDS, fails (status 3) when the first does not see the second take
files (its share plugin loaded) by then."""
import sys
import time

import dbus

SERVICE = "org.kde.kdeconnect"
DAEMON = "/modules/kdeconnect"


def daemon(bus):
    return bus.get_object(SERVICE, DAEMON)


def devices(bus, paired):
    return [str(d) for d in daemon(bus).devices(paired, paired,
                                                dbus_interface="org.kde.kdeconnect.daemon")]


last = None  # what the last look saw, for the message


def until(what, stage, seconds=30, nudge=None, fail=True):
    deadline = time.time() + seconds
    tries = 0
    while time.time() < deadline:
        value = what()
        if value:
            return value
        tries += 1
        if nudge and tries % 5 == 0:
            nudge()
        time.sleep(0.3)
    if not fail:
        return None
    sys.exit("kdeconnect_pair.py: timed out: " + stage + " " + str(last))


def announce():
    # Each tells the other who it is again; an early announcement may have found no one.
    for bus in buses:
        daemon(bus).forceOnNetworkChange(dbus_interface="org.kde.kdeconnect.daemon")


shares_within = 30
if sys.argv[1] == "--shares-within":
    shares_within = float(sys.argv[2])
    del sys.argv[1:3]
buses = [dbus.bus.BusConnection(address) for address in sys.argv[1:3]]
for bus in buses:
    daemon(bus).Set("org.kde.kdeconnect.daemon", "customDevices",
                    dbus.Array(["127.0.0.1"], signature="s"),
                    dbus_interface="org.freedesktop.DBus.Properties")
announce()
first, second = buses
peer = until(lambda: devices(first, False), "the sender sees no device", nudge=announce)[0]
me = until(lambda: devices(second, False), "the receiver sees no device", nudge=announce)[0]


def pair():
    # A device's object can go and come back while the links settle: ask again until paired.
    try:
        first.get_object(SERVICE, DAEMON + "/devices/" + peer, introspect=False).requestPair(
            dbus_interface="org.kde.kdeconnect.device")
        time.sleep(0.3)
        second.get_object(SERVICE, DAEMON + "/devices/" + me, introspect=False).acceptPairing(
            dbus_interface="org.kde.kdeconnect.device")
    except dbus.DBusException:
        pass
    return devices(first, True)


until(pair, "no pairing", nudge=announce)


def takes_files():
    # Reachable, paired and with its share plugin loaded, twice a second apart: settled.
    for _ in range(2):
        try:
            shares = first.get_object(SERVICE, DAEMON + "/devices/" + peer, introspect=False) \
                .hasPlugin("kdeconnect_share", dbus_interface="org.kde.kdeconnect.device")
        except dbus.DBusException:
            return False
        global last
        last = {"paired and reachable": devices(first, True), "all": devices(first, False),
                "shares": bool(shares), "peer": peer}
        if peer not in devices(first, True) or not shares:
            return False
        time.sleep(1)
    return True


if not until(takes_files, "", seconds=shares_within, nudge=announce, fail=False):
    print(peer)
    sys.exit(3)
print(peer)
