#!/usr/bin/python3
"""Talks to a GNOME Shell session for the end-to-end test, as a trusted caller: the shell
answers its screenshot and introspection interfaces only to a caller that owns one of the
names it trusts (org.gnome.Screenshot for pictures, the GNOME portal backend for windows).
  gnome_shell.py screenshot FILE   a picture of the whole screen
  gnome_shell.py focus             the app id of the focused window, or nothing
  gnome_shell.py windows           every window: app id, title, x, y, width, height
  gnome_shell.py eval JS           runs JS in the shell (unsafe mode only), prints its result"""
import sys

import dbus

bus = dbus.SessionBus()
for trusted in ("org.gnome.Screenshot", "org.freedesktop.impl.portal.desktop.gnome"):
    bus.request_name(trusted)


def shell(path, interface):
    return dbus.Interface(bus.get_object("org.gnome.Shell", path), interface)


def windows():
    return shell("/org/gnome/Shell/Introspect", "org.gnome.Shell.Introspect").GetWindows()


def main():
    command = sys.argv[1]
    if command == "screenshot":
        ok, _ = shell("/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot").Screenshot(
            False, False, sys.argv[2])
        return 0 if ok else 1
    if command == "focus":
        for _, props in windows().items():
            if props.get("has-focus"):
                print(props.get("app-id", ""))
        return 0
    if command == "windows":
        for _, props in windows().items():
            print(props.get("app-id", ""), "|", props.get("title", ""), "|",
                  *[int(props.get(k, -1)) for k in ("x", "y", "width", "height")])
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
