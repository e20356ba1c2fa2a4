#!/usr/bin/python3
"""A stand-in for the XDG desktop portal's GlobalShortcuts (org.freedesktop.portal.Desktop on
the session bus), following the portal's documented interface, for the ways a desktop answers
that this machine's real portal (with KDE's backend) never takes. Every call goes to --log as
one JSON line; prints "ready" once its name is taken.

  --bind standard   CreateSession lists nothing; BindShortcuts binds the preferred key
  --bind kde        CreateSession binds the shortcuts passed in its options (KDE's 5.27 way)
  --bind taken      BindShortcuts binds the shortcut to no key
  --bind decline    the user declines BindShortcuts (response 1)
  --bind fail       CreateSession is refused (response 2)
  --bind absent     the portal has no GlobalShortcuts (GNOME 43 and 44): its calls and its
                    version property are refused as GDBus refuses an interface it lacks

The test presses the key through org.tavrin.TestPortal: Press(id) and Release(id) emit
Activated and Deactivated for the last session. Its GlobalShortcuts calls and signals are
exactly those of the interface file Tavrin's client is made from (interface_files.py).
"""
import argparse
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from interface_files import check_against_interface_file

IFACE = "org.freedesktop.portal.GlobalShortcuts"
ROOT = "/org/freedesktop/portal/desktop"
args = None


def log(**entry):
    with open(args.log, "a") as f:
        f.write(json.dumps(entry) + "\n")


def plain(value):
    """D-Bus values as JSON."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


def bound(shortcuts, trigger):
    return dbus.Array(
        [dbus.Struct((sid, {"description": props.get("description", ""),
                            "trigger_description": trigger}), signature="sa{sv}")
         for sid, props in shortcuts],
        signature="(sa{sv})")


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, ROOT)
        self.bus = bus
        self.session = None
        self.objects = []

    def respond(self, sender, token, response, results):
        path = "%s/request/%s/%s" % (ROOT, sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        self.objects.append(request)
        # The answer comes after the call has returned, as the real portal's does.
        GLib.timeout_add(20, lambda: request.Response(dbus.UInt32(response), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        log(call="Get", interface=str(interface), name=str(name))
        if interface != IFACE or args.bind == "absent":
            raise dbus.exceptions.DBusException(f"No such interface “{interface}”",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        if name != "version":
            raise dbus.exceptions.DBusException(f"No such property “{name}”",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.UInt32(1)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        log(call="CreateSession", options=plain(options))
        if args.bind == "absent":
            raise dbus.exceptions.DBusException(
                f"No such interface “{IFACE}” on object at path {ROOT}",
                name="org.freedesktop.DBus.Error.UnknownMethod")
        if args.bind == "fail":
            return self.respond(sender, options["handle_token"], 2, {})
        self.session = "%s/session/%s/%s" % (ROOT, sender[1:].replace(".", "_"),
                                             options["session_handle_token"])
        results = {"session_handle": dbus.String(self.session)}
        if args.bind == "kde" and "shortcuts" in options:
            results["shortcuts"] = bound(options["shortcuts"], "Meta+Ctrl+A")
        return self.respond(sender, options["handle_token"], 0, results)

    @dbus.service.method(IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender):
        log(call="BindShortcuts", session=str(session), shortcuts=plain(shortcuts))
        if args.bind == "decline":
            return self.respond(sender, options["handle_token"], 1, {})
        trigger = "" if args.bind == "taken" else "Ctrl+Super+A"
        return self.respond(sender, options["handle_token"], 0,
                            {"shortcuts": bound(shortcuts, trigger)})

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("org.tavrin.TestPortal", in_signature="s")
    def Press(self, shortcut_id):
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(0), {})

    @dbus.service.method("org.tavrin.TestPortal", in_signature="s")
    def Release(self, shortcut_id):
        self.Deactivated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(0), {})


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--bind", default="standard")
    args = parser.parse_args()
    check_against_interface_file([Portal], "platform/qt/dbus/org.freedesktop.portal.GlobalShortcuts.xml")
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = [dbus.service.BusName("org.freedesktop.portal.Desktop", bus), Portal(bus)]
    print("ready", flush=True)
    GLib.MainLoop().run()
    del keep


if __name__ == "__main__":
    main()
