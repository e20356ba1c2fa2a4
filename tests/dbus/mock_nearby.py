#!/usr/bin/python3
"""Stand-ins for KDE Connect (session bus) with what its daemon tells a job view server (and
such a server), BlueZ (system bus) and BlueZ's OBEX daemon (session bus), for tests on private
buses. Every call it receives is appended to --log as one
JSON line. Prints "ready" once its names are taken. KDE Connect's objects take exactly the calls
of the interface file Tavrin's client is made from (platform/qt/dbus/, nearby/), with the same
signatures: it refuses to start otherwise (interface_files.py)."""
import argparse
import json
import os
import sys
from urllib.parse import unquote, urlparse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from interface_files import check_against_interface_file
import job_view_server

OPP = "00001105-0000-1000-8000-00805f9b34fb"
PROPS = "org.freedesktop.DBus.Properties"

args = None
loop = None


def log(**entry):
    with open(args.log, "a") as f:
        f.write(json.dumps(entry) + "\n")


class KdeDaemon(dbus.service.Object):
    # The daemon's signals, as it declares them (this stand-in never changes its list).
    @dbus.service.signal("org.kde.kdeconnect.daemon", signature="s")
    def deviceAdded(self, device_id):
        pass

    @dbus.service.signal("org.kde.kdeconnect.daemon", signature="s")
    def deviceRemoved(self, device_id):
        pass

    @dbus.service.signal("org.kde.kdeconnect.daemon", signature="sb")
    def deviceVisibilityChanged(self, device_id, visible):
        pass

    @dbus.service.signal("org.kde.kdeconnect.daemon", signature="")
    def deviceListChanged(self):
        pass

    @dbus.service.signal("org.kde.kdeconnect.daemon", signature="")
    def pairingRequestsChanged(self):
        pass

    @dbus.service.method("org.kde.kdeconnect.daemon", in_signature="bb", out_signature="a{ss}")
    def deviceNames(self, only_reachable, only_paired):
        log(call="deviceNames", reachable=bool(only_reachable), paired=bool(only_paired))
        return dbus.Dictionary({d.split(":")[0]: d.split(":")[1] for d in args.kde_devices},
                               signature="ss")


class KdeDevice(dbus.service.Object):
    """A device as the daemon exports it: whether a plugin is loaded."""
    def __init__(self, bus, path, shares):
        super().__init__(bus, path)
        self.shares = shares

    @dbus.service.signal("org.kde.kdeconnect.device", signature="")
    def pluginsChanged(self):
        pass

    @dbus.service.method("org.kde.kdeconnect.device", in_signature="s", out_signature="b")
    def hasPlugin(self, name):
        return dbus.Boolean(name == "kdeconnect_share" and self.shares)


class KdeShare(dbus.service.Object):
    def __init__(self, bus, path, device):
        super().__init__(bus, path)
        self.device = device

    @dbus.service.method("org.kde.kdeconnect.device.share", in_signature="as",
                         async_callbacks=("ok", "err"))
    def shareUrls(self, urls, ok, err):
        log(call="shareUrls", device=self.device, urls=[str(u) for u in urls])
        if args.kde_share == "ok":
            ok()
        elif args.kde_share == "fail":
            err(dbus.DBusException("The device refused the files",
                                   name="org.kde.kdeconnect.Error"))
        elif args.kde_share == "vanish":
            GLib.timeout_add(200, loop.quit)  # the daemon goes away without answering
        if args.kde_share == "ok" and args.kde_job != "none":
            KdeJob(self.connection, [os.path.basename(unquote(urlparse(str(u)).path)) for u in urls])


class KdeJob:
    """kdeconnectd's transfer as KDE's job tracker reports it to a job view server, from the
    daemon's own connection: a view asked for half a second after the start, its full state,
    progress, and the end. --kde-job says how it goes: ok, fail (kdeconnectd's
    SendingNetworkPacketFailed), stall (no word after the first), other (a view of some other
    file only), late (the view after 4 s)."""
    def __init__(self, bus, names):
        self.bus = bus
        self.names = names
        self.path = None
        GLib.timeout_add(4000 if args.kde_job == "late" else 500, self.request)

    def call(self, path, interface, member, signature, arguments, reply=None):
        self.bus.call_async("org.kde.JobViewServer", path, interface, member, signature,
                            arguments, reply or (lambda *_: None),
                            lambda e: log(call="job view refused", error=str(e)))

    def state(self, number, done):
        name = self.names[number - 1] if args.kde_job != "other" else "elsewhere.txt"
        return dbus.Dictionary({
            "title": dbus.String("Sending to Pixel"), "descriptionLabel1": dbus.String("File"),
            "descriptionValue1": dbus.String(name), "descriptionLabel2": dbus.String(""),
            "descriptionValue2": dbus.String(""), "processedFiles": dbus.UInt64(number),
            "totalFiles": dbus.UInt64(len(self.names)), "processedBytes": dbus.UInt64(done),
            "totalBytes": dbus.UInt64(1000 * len(self.names))}, signature="sv")

    def request(self):
        self.call("/JobViewServer", "org.kde.JobViewServerV2", "requestView", "sia{sv}",
                  ("org.kde.kdeconnect.daemon", 1, self.state(1, 100)), self.viewed)
        return False

    def viewed(self, path):
        self.path = str(path)
        self.update(self.state(1, 100))
        if args.kde_job in ("stall", "other"):
            return
        for number in range(2, len(self.names) + 1):
            self.update(self.state(number, 1000 * (number - 1)))
        self.update(dbus.Dictionary({"processedBytes": dbus.UInt64(1000 * len(self.names))},
                                    signature="sv"))
        failed = args.kde_job == "fail"
        GLib.timeout_add(100, lambda: self.call(
            self.path, "org.kde.JobViewV3", "terminate", "usa{sv}",
            (102 if failed else 0, "Failed to send packet" if failed else "",
             dbus.Dictionary({}, signature="sv"))))

    def update(self, properties):
        self.call(self.path, "org.kde.JobViewV3", "update", "a{sv}", (properties,))


GS_ROOT = "/org/gnome/Shell/Extensions/GSConnect"
GS_DEVICE = "org.gnome.Shell.Extensions.GSConnect.Device"


class ObjectManager(dbus.service.Object):
    """An object manager's signals (its objects are listed by the subclasses)."""
    @dbus.service.signal("org.freedesktop.DBus.ObjectManager", signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal("org.freedesktop.DBus.ObjectManager", signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class GsRoot(ObjectManager):
    """GSConnect's object manager: a device object per entry id:name[:noshare][:offline]."""
    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        objects = {}
        for entry in args.gs_devices:
            device_id, name, *flags = entry.split(":")
            objects[dbus.ObjectPath(GS_ROOT + "/Device/" + device_id)] = {
                GS_DEVICE: {"Id": device_id, "Name": name,
                            "Connected": dbus.Boolean("offline" not in flags
                                                      and device_id not in gone),
                            "Paired": dbus.Boolean(True)}}
        return objects


class GsDevice(dbus.service.Object):
    """A device's actions, as GLib exports a GActionGroup (org.gtk.Actions)."""
    def __init__(self, bus, path, shares):
        super().__init__(bus, path)
        self.shares = shares
        self.device_id = path.rsplit("/", 1)[1]
        self.count = 0
        self.transfers = {}  # transfer under way -> its end's timer

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method("org.gtk.Actions", in_signature="s", out_signature="(bgav)")
    def Describe(self, action):
        if action == "cancelTransfer":
            return (dbus.Boolean(True), dbus.Signature("s"), dbus.Array([], signature="v"))
        enabled = action == "shareFile" and self.shares
        return (dbus.Boolean(enabled), dbus.Signature("(sb)"), dbus.Array([], signature="v"))

    @dbus.service.method("org.gtk.Actions", in_signature="sava{sv}",
                         async_callbacks=("answer", "refuse"))
    def Activate(self, action, parameter, platform_data, answer, refuse):
        try:
            self.activate(action, parameter)
        except dbus.exceptions.DBusException as e:
            refuse(e)
            return
        # GSConnect tells a transfer while it takes the file: its notices may reach a listener
        # before this answer does.
        if args.gs_reply_after:
            GLib.timeout_add(args.gs_reply_after, lambda: answer() and False)
        else:
            answer()

    def activate(self, action, parameter):
        # GLib's action exporter refuses a parameter of another type than the action's, with
        # this error; dbus-python unwraps every variant level, so the type is rebuilt here.
        got = dbus_type(parameter[0]) if parameter else "()"
        expected = {"shareFile": "(sb)", "cancelTransfer": "s"}.get(str(action))
        if expected and got != expected:
            raise dbus.exceptions.DBusException(
                "Invalid parameter for action '%s': expected type %s but got type %s"
                % (action, expected, got), name="org.freedesktop.DBus.Error.InvalidArgs")
        if action == "cancelTransfer":
            log(call="Activate", device=self._object_path, action="cancelTransfer",
                parameter=[str(parameter[0])])
            uuid = str(parameter[0])
            if uuid in self.transfers:
                GLib.source_remove(self.transfers.pop(uuid))
                notify(self.device_id, uuid, "Failed to send it", "dialog-warning-symbolic")
            return
        log(call="Activate", device=self._object_path, action=str(action),
            parameter=[[str(parameter[0][0]), bool(parameter[0][1])]] if parameter else [],
            read=read_as_gsconnect(str(parameter[0][0])) if action == "shareFile" else None)
        if action == "shareFile" and args.gs_transfer != "silent":
            self.share(os.path.basename(str(parameter[0][0])))

    def share(self, name):
        """Tells the transfer as GSConnect does: a notice with a Cancel button, then its end."""
        self.count += 1
        if args.gs_transfer == "drop" and self.count == 2:
            # The device goes out of reach: GSConnect drops the share without a word.
            gone.add(self.device_id)
            self.PropertiesChanged(GS_DEVICE, {"Connected": dbus.Boolean(False)}, [])
            return
        uuid = "transfer-%d" % self.count
        # What else GSConnect may show meanwhile: other files' transfers ending, a notice
        # about this file that offers another choice.
        for i, other in enumerate(args.gs_foreign):
            notify(self.device_id, "other-%d-%d" % (self.count, i),
                   "Sent \u201c%s\u201d to %s" % (other, self.device_id), "document-send-symbolic")
        if args.gs_other_choice:
            notify(self.device_id, "choice-%d" % self.count,
                   "Open \u201c%s\u201d on %s?" % (name, self.device_id),
                   "document-send-symbolic", button=("Open", "openFile", name))
        body = "Sending \u201c%s\u201d to %s" % (name, self.device_id)
        notify(self.device_id, uuid, body, "document-send-symbolic", cancel=uuid)
        if args.gs_repeat_start:
            notify(self.device_id, uuid, body, "document-send-symbolic", cancel=uuid)
        if args.gs_transfer == "hang":
            return
        failed = name in args.gs_fail

        def end():
            self.transfers.pop(uuid, None)
            notify(self.device_id, uuid,
                   ("Failed to send \u201c%s\u201d to %s" if failed else "Sent \u201c%s\u201d to %s")
                   % (name, self.device_id),
                   "dialog-warning-symbolic" if failed else "document-send-symbolic")
            return False
        self.transfers[uuid] = GLib.timeout_add(args.gs_end_after, end)


gone = set()  # devices that went out of reach


class GtkNotifications(dbus.service.Object):
    """The shell's side of GApplication's notifications (org.gtk.Notifications)."""
    @dbus.service.method("org.gtk.Notifications", in_signature="ssa{sv}")
    def AddNotification(self, app_id, notification_id, notification):
        log(call="AddNotification", id=str(notification_id))

    @dbus.service.method("org.gtk.Notifications", in_signature="ss")
    def RemoveNotification(self, app_id, notification_id):
        pass


class DesktopNotifications(dbus.service.Object):
    """A notification server (org.freedesktop.Notifications) that keeps what it is told."""
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                         out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        log(call="Notify", summary=str(summary), body=str(body))
        return dbus.UInt32(1)

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body", "body-markup"] if args.body_markup else ["body"],
                          signature="s")

    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("mock", "tavrin", "1", "1.2")


def notify(device_id, uuid, body, icon, cancel=None, button=None):
    """Sends what Gio.Notification sends to the shell for a device notification of GSConnect:
    with `cancel`, a transfer's Cancel button; with `button` (label, action, target), another."""
    fields = {
        "title": dbus.String("Transferring File" if cancel else "Transfer", variant_level=1),
        "body": dbus.String(body, variant_level=1),
        "icon": dbus.Struct(("themed", dbus.Array([icon, icon.replace("-symbolic", "")],
                                                  signature="s", variant_level=1)),
                            signature="sv", variant_level=1),
        "priority": dbus.String("normal", variant_level=1),
    }
    if cancel:
        button = ("Cancel", "cancelTransfer", cancel)
    if button:
        label, action, parameter = button
        target = dbus.Struct((device_id, action, True, dbus.String(parameter, variant_level=1)),
                             signature="ssbv", variant_level=1)
        fields["buttons"] = dbus.Array(
            [dbus.Dictionary({"label": dbus.String(label, variant_level=1),
                              "action": dbus.String("app.device", variant_level=1),
                              "target": target}, signature="sv")],
            signature="a{sv}", variant_level=1)
    session = dbus.SessionBus()
    session.call_async("org.gtk.Notifications", "/org/gtk/Notifications",
                       "org.gtk.Notifications", "AddNotification", "ssa{sv}",
                       ("org.gnome.Shell.Extensions.GSConnect", device_id + "|" + uuid,
                        dbus.Dictionary(fields, signature="sv")),
                       None, lambda error: log(call="notify failed", error=str(error)))


def read_as_gsconnect(path):
    """What GSConnect would read of the file when it takes it (it opens the path)."""
    try:
        with open(path, "rb") as f:
            return f.read(64).decode("utf-8", "replace")
    except OSError as e:
        return "unreadable: " + e.strerror


def dbus_type(value, level=None):
    """The D-Bus type of a value as it arrived inside an `av`: its first variant level is the
    array's own, every further level is a `v` around it."""
    if level is None:
        level = getattr(value, "variant_level", 0) - 1
    if level > 0:
        return "v"
    if isinstance(value, dbus.Struct):
        return "(" + "".join(dbus_type(v, getattr(v, "variant_level", 0)) for v in value) + ")"
    for kind, code in ((dbus.Boolean, "b"), (dbus.String, "s"), (dbus.ObjectPath, "o"),
                       (dbus.Int32, "i"), (dbus.UInt32, "u"), (dbus.Int64, "x"),
                       (dbus.Double, "d"), (dbus.Byte, "y")):
        if isinstance(value, kind):
            return code
    return "?"


class BluezDevice(dbus.service.Object):
    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class BluezRoot(ObjectManager):
    paired_later = False

    def pair_all(self, devices):
        self.paired_later = True
        for device in devices:
            device.PropertiesChanged("org.bluez.Device1", {"Paired": dbus.Boolean(True)}, [])
        return False

    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        objects = {}
        if args.bt_adapter != "none":
            objects[dbus.ObjectPath("/org/bluez/hci0")] = {
                "org.bluez.Adapter1": {"Address": "00:00:00:00:00:01",
                                       "Powered": dbus.Boolean(args.bt_adapter == "on")}}
        for i, entry in enumerate(args.bt_devices):
            fields = entry.split("|")
            address, name, paired, opp, blocked = (fields + [fields[0], "1", "1", "0"][len(fields) - 1:])[:5]
            if self.paired_later:
                paired = "1"
            objects[dbus.ObjectPath("/org/bluez/hci0/dev_%d" % i)] = {
                "org.bluez.Device1": {
                    "Address": address, "Alias": name, "Name": name,
                    "Adapter": dbus.ObjectPath("/org/bluez/hci0"),
                    "Paired": dbus.Boolean(paired == "1"),
                    "Blocked": dbus.Boolean(blocked == "1"),
                    "UUIDs": dbus.Array([OPP] if opp == "1" else [], signature="s")}}
        return objects


class Transfer(dbus.service.Object):
    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method("org.bluez.obex.Transfer1")
    def Cancel(self):
        log(call="Cancel", transfer=self._object_path)


class ObexClient(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.bus = bus
        self.sessions = 0
        self.transfers = []

    @dbus.service.method("org.bluez.obex.Client1", in_signature="sa{sv}", out_signature="o")
    def CreateSession(self, destination, options):
        log(call="CreateSession", destination=str(destination),
            target=str(options.get("Target", "")))
        if args.obex_session == "fail-empty":  # as obexd says it, with no message at all
            raise dbus.DBusException(name="org.bluez.obex.Error.Failed")
        path = "/org/bluez/obex/client/session%d" % self.sessions
        self.sessions += 1
        ObjectPush(self.bus, path, self)
        return path

    @dbus.service.method("org.bluez.obex.Client1", in_signature="o")
    def RemoveSession(self, session):
        log(call="RemoveSession", session=str(session))


class ObjectPush(dbus.service.Object):
    def __init__(self, bus, path, client):
        super().__init__(bus, path)
        self.bus = bus
        self.client = client
        self.count = 0

    @dbus.service.method("org.bluez.obex.ObjectPush1", in_signature="s", out_signature="oa{sv}")
    def SendFile(self, source):
        log(call="SendFile", file=str(source))
        path = "%s/transfer%d" % (self._object_path, self.count)
        self.count += 1
        transfer = Transfer(self.bus, path)
        self.client.transfers.append(transfer)
        iface = "org.bluez.obex.Transfer1"
        outcome = args.bt_outcome
        def step(status, transferred):
            transfer.PropertiesChanged(iface, {"Status": status,
                                               "Transferred": dbus.UInt64(transferred)}, [])
            return False
        if outcome != "stall":
            GLib.timeout_add(50, step, "active", 50)
            GLib.timeout_add(100, step, "complete" if outcome == "complete" else "error", 100)
        return path, {"Status": "queued", "Size": dbus.UInt64(100), "Name": os.path.basename(source)}


def main():
    global args, loop
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--kdeconnect", action="store_true")
    parser.add_argument("--kde-devices", nargs="*", default=[])   # id:name[:noshare]
    parser.add_argument("--kde-share", default="ok")               # ok, fail, vanish, hang
    parser.add_argument("--kde-job", default="none")                # see KdeJob
    parser.add_argument("--job-views", action="store_true")        # a job view server
    parser.add_argument("--gsconnect", action="store_true")
    parser.add_argument("--gs-devices", nargs="*", default=[])    # id:name[:noshare][:offline]
    # How GSConnect's transfers go: ok (each told, begun and ended), hang (begun, never ended),
    # drop (the device goes out of reach at the second file), silent (nothing told, no notification service).
    parser.add_argument("--gs-transfer", default="ok")
    parser.add_argument("--gs-fail", nargs="*", default=[])       # files whose transfer fails
    parser.add_argument("--gs-reply-after", type=int, default=0)  # ms until Activate answers
    parser.add_argument("--gs-end-after", type=int, default=100)  # ms from a start to its end
    parser.add_argument("--gs-repeat-start", action="store_true")  # each start told twice
    parser.add_argument("--gs-foreign", nargs="*", default=[])    # files told sent before each
    parser.add_argument("--gs-other-choice", action="store_true")  # a notice with another button
    parser.add_argument("--notifications", action="store_true")  # a notification server
    parser.add_argument("--body-markup", action="store_true")    # that reads body markup
    parser.add_argument("--bluez", action="store_true")
    parser.add_argument("--bt-devices", nargs="*", default=[])    # address|name[|paired|opp|blocked]
    parser.add_argument("--obex", action="store_true")
    parser.add_argument("--bt-outcome", default="complete")        # complete, error, stall
    parser.add_argument("--bt-pair-after", type=int, default=0)    # ms until all are paired
    parser.add_argument("--bt-adapter", default="on")              # on, off, none
    parser.add_argument("--obex-session", default="ok")            # ok, fail-empty
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    # Started by the bus (activation), it finds the bus in DBUS_STARTER_ADDRESS.
    session = dbus.StarterBus() if "DBUS_STARTER_ADDRESS" in os.environ else dbus.SessionBus()
    keep = []
    if args.kdeconnect:
        keep.append(dbus.service.BusName("org.kde.kdeconnect", session))
        keep.append(KdeDaemon(session, "/modules/kdeconnect"))
        for entry in args.kde_devices:
            device_id, name, *rest = entry.split(":")
            base = "/modules/kdeconnect/devices/" + device_id
            keep.append(KdeDevice(session, base, rest != ["noshare"]))
            keep.append(KdeShare(session, base + "/share", device_id))
        check_against_interface_file([KdeDaemon, KdeDevice, KdeShare], "nearby/kdeconnect/org.kde.kdeconnect.xml")
    if args.job_views:
        job_view_server.args = argparse.Namespace(log=args.log, cancel_after_update=0)
        job_view_server.check_against_interface_file(
            [job_view_server.Server, job_view_server.View],
            "nearby/kdeconnect/org.kde.JobViewServerV2.xml")
        for name in ("org.kde.kuiserver", "org.kde.JobViewServer"):
            keep.append(dbus.service.BusName(name, session))
        keep.append(job_view_server.Server(session))
    if args.gsconnect:
        keep.append(dbus.service.BusName("org.gnome.Shell.Extensions.GSConnect", session))
        keep.append(GsRoot(session, GS_ROOT))
        for entry in args.gs_devices:
            device_id, _, *flags = entry.split(":")
            keep.append(GsDevice(session, GS_ROOT + "/Device/" + device_id, "noshare" not in flags))
        check_against_interface_file([GsRoot], "platform/qt/dbus/org.freedesktop.DBus.ObjectManager.xml")
        check_against_interface_file([GsDevice], "nearby/gsconnect/org.gtk.Actions.xml")
        if args.gs_transfer != "silent":
            keep.append(dbus.service.BusName("org.gtk.Notifications", session))
            keep.append(GtkNotifications(session, "/org/gtk/Notifications"))
    if args.notifications:
        keep.append(dbus.service.BusName("org.freedesktop.Notifications", session))
        keep.append(DesktopNotifications(session, "/org/freedesktop/Notifications"))
        check_against_interface_file([DesktopNotifications], "platform/qt/dbus/org.freedesktop.Notifications.xml")
    if args.bluez:
        system = dbus.SystemBus()
        keep.append(dbus.service.BusName("org.bluez", system))
        root = BluezRoot(system, "/")
        keep.append(root)
        devices = [BluezDevice(system, "/org/bluez/hci0/dev_%d" % i)
                   for i in range(len(args.bt_devices))]
        keep.extend(devices)
        check_against_interface_file([BluezRoot], "platform/qt/dbus/org.freedesktop.DBus.ObjectManager.xml")
        if args.bt_pair_after:
            GLib.timeout_add(args.bt_pair_after, root.pair_all, devices)
    if args.obex:
        keep.append(dbus.service.BusName("org.bluez.obex", session))
        keep.append(ObexClient(session, "/org/bluez/obex"))
        check_against_interface_file([ObexClient, ObjectPush, Transfer], "nearby/bluetooth/org.bluez.obex.xml")
    if "DBUS_STARTER_ADDRESS" not in os.environ:  # started by the bus, nobody reads its output
        print("ready", flush=True)
    loop = GLib.MainLoop()
    loop.run()


if __name__ == "__main__":
    main()
