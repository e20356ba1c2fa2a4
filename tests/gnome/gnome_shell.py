#!/usr/bin/python3
"""Drives a GNOME Shell session for the end-to-end test, as one process that stays for the
whole test:
  gnome_shell.py serve FIFO
Each line written to FIFO is "REPLY STEP..."; once the steps are done their output is in the
file REPLY (written whole), ending with "done", or "failed" after the step that failed.
The process owns names the shell trusts (org.gnome.Screenshot for pictures, the GNOME portal
backend for windows), and its fake keyboard and pointer (mutter's RemoteDesktop) stay for the
whole test, as a real seat's do: a seat whose keyboard comes and goes loses the focus of its
windows. The steps:
  key:CODE          press and release an evdev key code; down:CODE, up:CODE
  at:X,Y            the pointer to a point, from the top left corner
  onto:COLOUR       the pointer to the middle of what has that colour in the top bar
  click:BUTTON      272 left, 273 right, 274 middle
  sleep:MS
  screenshot:FILE   a picture of the whole screen
  focus             prints the app id of the focused window
  windows           prints every window: app id | title | width height
  menu              prints the labels of the status icons' menus, as their host would fetch
                    them now (without announcing an opening of its own)"""
import ctypes
import signal
import time
import os
import subprocess
import sys
import tempfile

import dbus

bus = dbus.SessionBus()
for trusted in ("org.gnome.Screenshot", "org.freedesktop.impl.portal.desktop.gnome"):
    bus.request_name(trusted)


def shell(path, interface):
    return dbus.Interface(bus.get_object("org.gnome.Shell", path), interface)


def screenshot(path):
    ok, _ = shell("/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot").Screenshot(
        False, False, path)
    return ok


def top_bar_box(colour):
    """The box (x, y, width, height) of what has the colour in the top bar, or None."""
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "screen.png")
        if not screenshot(picture):
            return None
        box = subprocess.run(
            ["convert", picture, "-crop", "x32+0+0", "+repage", "-fuzz", "10%", "-fill",
             "black", "+opaque", colour, "-fill", "white", "-opaque", colour, "-format", "%@",
             "info:"], capture_output=True, text=True).stdout
    try:
        w, h, x, y = (int(v) for v in box.replace("x", "+").split("+"))
    except ValueError:
        return None
    return None if w == 0 or w > 64 else (x, y, w, h)


def windows():
    return shell("/org/gnome/Shell/Introspect", "org.gnome.Shell.Introspect").GetWindows()


def main():
    return serve(sys.argv[2]) if sys.argv[1] == "serve" else 2


def serve(fifo):
    # Ends with the test that started it: it waits on the pipe, which nobody opens once the
    # test is gone.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    remote = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                           "/org/gnome/Mutter/RemoteDesktop"),
                            "org.gnome.Mutter.RemoteDesktop")
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                            remote.CreateSession()),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    time.sleep(0.5)  # until the new input devices reach the clients: earlier events are lost
    print("ready", flush=True)
    while True:
        with open(fifo) as commands:
            for line in commands:
                reply, *steps = line.split()
                out = []
                try:
                    ok = all(step_done(session, step, out) for step in steps)
                except dbus.exceptions.DBusException as e:
                    out.append(str(e))
                    ok = False
                with open(reply + ".part", "w") as f:
                    f.write("".join(line + "\n" for line in out) + ("done\n" if ok else "failed\n"))
                os.rename(reply + ".part", reply)


def menu_labels():
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    labels = []
    for entry in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                             dbus_interface="org.freedesktop.DBus.Properties"):
        # GNOME's host registers items as "SERVICE@/PATH".
        service, _, path = str(entry).partition("@")
        item = bus.get_object(service, path or "/StatusNotifierItem")
        menu_path = item.Get("org.kde.StatusNotifierItem", "Menu",
                             dbus_interface="org.freedesktop.DBus.Properties")
        menu = bus.get_object(service, menu_path)
        _, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
        labels += walk_labels(layout)
    return labels


def walk_labels(layout):
    _, properties, children = layout
    labels = [str(properties["label"]).replace("&", "")] if properties.get("label") else []
    for child in children:
        labels += walk_labels(child)
    return labels


pointer = None  # where the fake pointer is, once it has been moved


def step_done(session, step, out):
    global pointer
    kind, _, value = step.partition(":")
    if kind == "screenshot":
        return screenshot(value)
    if kind == "focus":
        out += [str(p.get("app-id", "")) for p in windows().values() if p.get("has-focus")]
        return True
    if kind == "windows":
        for props in windows().values():
            out.append(" | ".join([str(props.get("app-id", "")), str(props.get("title", "")),
                                   " ".join(str(int(props.get(k, -1)))
                                            for k in ("width", "height"))]))
        return True
    if kind == "menu":
        out += menu_labels()
        return True
    if kind == "key":
        session.NotifyKeyboardKeycode(dbus.UInt32(int(value)), True)
        time.sleep(0.03)
        session.NotifyKeyboardKeycode(dbus.UInt32(int(value)), False)
    elif kind in ("down", "up"):
        session.NotifyKeyboardKeycode(dbus.UInt32(int(value)), kind == "down")
    elif kind in ("at", "onto"):
        if kind == "at":
            x, y = (float(v) for v in value.split(","))
        else:
            box = top_bar_box(value)
            if box is None:
                print(f"nothing of colour {value} in the top bar", file=sys.stderr)
                return False
            x, y = box[0] + box[2] / 2, box[1] + box[3] / 2
        # Absolute motion needs a screen-cast stream: relatively, from the corner the first
        # time, then from where the pointer is (through the corner, it would cross the
        # Activities button, which closes an open menu of the top bar).
        if pointer is None:
            session.NotifyPointerMotionRelative(-10000.0, -10000.0)
            pointer = [0.0, 0.0]
        session.NotifyPointerMotionRelative(x - pointer[0], y - pointer[1])
        pointer[:] = [x, y]
    elif kind == "click":
        session.NotifyPointerButton(int(value), True)
        time.sleep(0.03)
        session.NotifyPointerButton(int(value), False)
    elif kind == "sleep":
        time.sleep(int(value) / 1000)
    else:
        print(f"unknown step {step!r}", file=sys.stderr)
        return False
    time.sleep(0.05)
    return True


if __name__ == "__main__":
    sys.exit(main())
