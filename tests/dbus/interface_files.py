"""Holds a test service to the interface file that Tavrin's client is generated from
(platform/qt/dbus/ and the transports' folders in nearby/): a stand-in that takes a call the real service refuses, or the other way
round, would hide a fault."""
import os
import sys
import xml.etree.ElementTree as ElementTree

SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def check_against_interface_file(classes, xml_path):
    """The methods and signals that `classes` export on the interfaces of the vendored
    interface file (its path in the sources) are exactly its own, with its signatures; exits the stand-in otherwise."""
    def signature(member, direction):
        return "".join(a.get("type") for a in member.findall("arg")
                       if a.get("direction", "in" if member.tag == "method" else "out") == direction)
    wanted = {}
    for interface in ElementTree.parse(os.path.join(SOURCES, xml_path)).getroot():
        name = interface.get("name")
        for method in interface.findall("method"):
            wanted[(name, "method", method.get("name"))] = (signature(method, "in"),
                                                            signature(method, "out"))
        for signal in interface.findall("signal"):
            wanted[(name, "signal", signal.get("name"))] = (signature(signal, "out"),)
    names = {interface for interface, _, _ in wanted}
    offered = {}
    for cls in classes:
        for function in (f for klass in cls.__mro__ for f in vars(klass).values()):
            interface = getattr(function, "_dbus_interface", None)
            if interface not in names:
                continue
            if getattr(function, "_dbus_is_signal", False):
                offered[(interface, "signal", function.__name__)] = (function._dbus_signature or "",)
            else:
                offered[(interface, "method", function.__name__)] = (
                    function._dbus_in_signature or "", function._dbus_out_signature or "")
    if offered != wanted:
        sys.exit("%s: the stand-in offers %s, but %s says %s" %
                 (os.path.basename(sys.argv[0]), sorted(offered.items()), xml_path,
                  sorted(wanted.items())))
