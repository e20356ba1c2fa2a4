#!/usr/bin/python3
"""A stand-in for Plasma's job view server (the names org.kde.JobViewServer and
org.kde.kuiserver, the object /JobViewServer and a view object per job), held to
nearby/kdeconnect/org.kde.JobViewServerV2.xml. As Plasma does, it refuses a view for no
application, and calls to a view it never gave or that has ended. Every call it receives is
appended to --log as one JSON line. Prints "ready" once its names are taken.
  --cancel-after-update N   asks each job to cancel itself after its N-th update, as the
                            person's Cancel in Plasma's notification does"""
import argparse
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from interface_files import check_against_interface_file

args = None
views = {}


def log(**entry):
    entry["time"] = round(time.time(), 3)
    with open(args.log, "a") as f:
        f.write(json.dumps(entry) + "\n")


def plain(value):
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return int(value) if isinstance(value, int) else float(value)
    return str(value)


class Refused(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.InvalidArgs"


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/JobViewServer")
        self.bus = bus
        self.count = 0

    @dbus.service.method("org.kde.kuiserver", in_signature="ss")
    def registerService(self, service, path):
        log(call="registerService", service=str(service), path=str(path))

    @dbus.service.method("org.kde.kuiserver")
    def emitJobUrlsChanged(self):
        log(call="emitJobUrlsChanged")

    @dbus.service.method("org.kde.kuiserver", out_signature="b")
    def requiresJobTracker(self):
        log(call="requiresJobTracker")
        return False

    @dbus.service.method("org.kde.kuiserver", out_signature="as")
    def registeredJobContacts(self):
        return dbus.Array([], signature="s")

    @dbus.service.signal("org.kde.kuiserver", signature="as")
    def jobUrlsChanged(self, urls):
        pass

    @dbus.service.signal("org.kde.kuiserver", signature="b")
    def requiresJobTrackerChanged(self, requires):
        pass

    @dbus.service.method("org.kde.JobViewServerV2", in_signature="sia{sv}", out_signature="o",
                         sender_keyword="sender")
    def requestView(self, entry, capabilities, hints, sender=None):
        if not entry:
            log(call="requestView", refused="no desktop entry")
            raise Refused("a view needs the application's desktop entry")
        self.count += 1
        path = "/org/kde/notificationmanager/jobs/JobView_%d" % self.count
        views[path] = View(self.bus, path)
        log(call="requestView", sender=str(sender), entry=str(entry),
            capabilities=int(capabilities), hints=plain(hints), path=path)
        return dbus.ObjectPath(path)


class View(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.updates = 0
        self.ended = False

    def check(self, call):
        if self.ended:
            log(call=call, path=self.path, refused="the job has ended")
            raise Refused("this job has ended")

    @dbus.service.method("org.kde.JobViewV3", in_signature="usa{sv}")
    def terminate(self, code, message, hints):
        self.check("terminate")
        self.ended = True
        log(call="terminate", path=self.path, code=int(code), message=str(message),
            hints=plain(hints))
        GLib.timeout_add(1000, self.gone)

    @dbus.service.method("org.kde.JobViewV3", in_signature="a{sv}")
    def update(self, properties):
        self.check("update")
        self.updates += 1
        log(call="update", path=self.path, properties=plain(properties))
        if args.cancel_after_update and self.updates == args.cancel_after_update:
            log(call="cancelRequested", path=self.path)
            self.cancelRequested()

    def gone(self):
        self.remove_from_connection()
        views.pop(self.path, None)
        return False

    @dbus.service.signal("org.kde.JobViewV3")
    def updateRequested(self):
        pass

    @dbus.service.signal("org.kde.JobViewV3")
    def suspendRequested(self):
        pass

    @dbus.service.signal("org.kde.JobViewV3")
    def resumeRequested(self):
        pass

    @dbus.service.signal("org.kde.JobViewV3")
    def cancelRequested(self):
        pass


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--cancel-after-update", type=int, default=0)
    args = parser.parse_args()
    check_against_interface_file([Server, View], "nearby/kdeconnect/org.kde.JobViewServerV2.xml")
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    flags = dbus.bus.NAME_FLAG_DO_NOT_QUEUE
    for name in ("org.kde.kuiserver", "org.kde.JobViewServer"):
        if bus.request_name(name, flags) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
            sys.exit("job_view_server.py: %s is taken" % name)
    Server(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
