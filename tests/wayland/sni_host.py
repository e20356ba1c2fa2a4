#!/usr/bin/python3
"""A status-area host on the session bus, as a panel is one: it owns
org.kde.StatusNotifierWatcher, reports a registered host, and drives the status icons that
register, over StatusNotifierItem and their DBusMenu (com.canonical.dbusmenu).

  sni_host.py serve ITEMS-FILE      be the watcher; each registered item goes to ITEMS-FILE
  sni_host.py ITEMS-FILE activate | secondary          click / middle-click the icon
  sni_host.py ITEMS-FILE property NAME                 print one of the item's properties
  sni_host.py ITEMS-FILE menu                          print the menu's item labels
  sni_host.py ITEMS-FILE choose LABEL                  choose the menu item with that label
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Watcher(dbus.service.Object):
    def __init__(self, bus, items_file):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items_file = items_file
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender):
        # An item gives its bus name, or only its path (then the caller is the service).
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            service, path = sender, service
        self.items.append(f"{service} {path}")
        with open(self.items_file, "a") as f:
            f.write(f"{service} {path}\n")
        self.StatusNotifierItemRegistered(f"{service}{path}")

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    # The watcher's interface as KDE's own declares it: Qt looks for the properties there.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return f"""<node>
  <interface name="{WATCHER}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
  </interface>
</node>"""

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


def serve(items_file):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, items_file)
    names = [dbus.service.BusName(WATCHER, bus),  # kept: a name lives as long as its object
             dbus.service.BusName("org.kde.StatusNotifierHost-tavrin-tests", bus)]
    watcher.StatusNotifierHostRegistered()
    print("ready", flush=True)
    GLib.MainLoop().run()
    del names


def last_item(items_file):
    with open(items_file) as f:
        service, path = f.read().split("\n")[-2].split()
    bus = dbus.SessionBus()
    return bus, bus.get_object(service, path)


def labels(layout, out):
    _, properties, children = layout
    if properties.get("label"):
        out.append((int(layout[0]), str(properties["label"]).replace("&", "")))
    for child in children:
        labels(child, out)
    return out


def menu(bus, item):
    path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(bus.get_object(item.bus_name, path), MENU)
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, [])
    return menu, labels(layout, [])


def main():
    if sys.argv[1] == "serve":
        serve(sys.argv[2])
        return 0
    bus, item = last_item(sys.argv[1])
    command = sys.argv[2]
    if command == "activate":
        item.Activate(10, 10, dbus_interface=ITEM)
    elif command == "secondary":
        item.SecondaryActivate(10, 10, dbus_interface=ITEM)
    elif command == "property":
        print(item.Get(ITEM, sys.argv[3], dbus_interface=dbus.PROPERTIES_IFACE))
    elif command == "menu":
        for _, label in menu(bus, item)[1]:
            print(label)
    elif command == "choose":
        dbusmenu, entries = menu(bus, item)
        for number, label in entries:
            if label == sys.argv[3]:
                dbusmenu.Event(number, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
                return 0
        print(f"no menu item {sys.argv[3]!r}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
