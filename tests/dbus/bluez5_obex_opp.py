# -*- coding: utf-8 -*-
'''python-dbusmock's obexd template (bluez5-obex), with Object Push sessions as well

The stock template accepts only phone-book (PBAP) sessions. This one also takes
CreateSession with Target "opp": the session gets org.bluez.obex.ObjectPush1.SendFile,
which makes a Transfer1 object (with the template's own mock UpdateStatus, which the
test calls to move the transfer on) and emits the template's TransferCreated signal.
'''

import importlib.util
import os

import dbus

from dbusmock import OBJECT_MANAGER_IFACE, mockobject

_spec = importlib.util.spec_from_file_location(
    'bluez5_obex', os.path.join(os.path.dirname(mockobject.__file__), 'templates',
                                'bluez5-obex.py'))
_stock = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_stock)

BUS_NAME = _stock.BUS_NAME
MAIN_OBJ = _stock.MAIN_OBJ
SYSTEM_BUS = _stock.SYSTEM_BUS
IS_OBJECT_MANAGER = _stock.IS_OBJECT_MANAGER
OBJECT_PUSH_IFACE = 'org.bluez.obex.ObjectPush1'


def load(mock, parameters):
    _stock.load(mock, parameters)
    obex = mockobject.objects['/org/bluez/obex']
    obex.AddMethods(_stock.CLIENT_IFACE, [('CreateSession', 'sa{sv}', 'o', CreateSession)])


def CreateSession(self, destination, args):
    if args.get('Target', '').lower() != 'opp':
        return _stock.CreateSession(self, destination, args)
    client_path = '/org/bluez/obex/client'
    session_id = 0
    while client_path + '/session' + str(session_id) in mockobject.objects:
        session_id += 1
    path = client_path + '/session' + str(session_id)
    properties = {
        'Destination': dbus.String(destination, variant_level=1),
        'Target': dbus.String('00001105-0000-1000-8000-00805f9b34fb', variant_level=1),
    }
    self.AddObject(path, _stock.SESSION_IFACE, properties, [])
    session = mockobject.objects[path]
    session.AddMethods(OBJECT_PUSH_IFACE, [('SendFile', 's', 'oa{sv}', SendFile)])
    mockobject.objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                                       [dbus.ObjectPath(path), {_stock.SESSION_IFACE: properties}])
    return path


def SendFile(self, source):
    session_path = self.path
    transfer_id = 0
    while session_path + '/transfer' + str(transfer_id) in mockobject.objects:
        transfer_id += 1
    transfer_path = session_path + '/transfer' + str(transfer_id)
    props = {
        'Status': dbus.String('queued', variant_level=1),
        'Session': dbus.ObjectPath(session_path, variant_level=1),
        'Name': dbus.String(os.path.basename(source), variant_level=1),
        'Filename': dbus.String(source, variant_level=1),
        'Size': dbus.UInt64(os.path.getsize(source), variant_level=1),
        'Transferred': dbus.UInt64(0, variant_level=1),
    }
    self.AddObject(transfer_path, _stock.TRANSFER_IFACE, props, [('Cancel', '', '', '')])
    transfer = mockobject.objects[transfer_path]
    transfer.AddMethods(_stock.TRANSFER_MOCK_IFACE, [('UpdateStatus', 'b', '', _stock.UpdateStatus)])
    manager = mockobject.objects['/']
    manager.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                       [dbus.ObjectPath(transfer_path), {_stock.TRANSFER_IFACE: props}])
    manager.EmitSignal(_stock.OBEX_MOCK_IFACE, 'TransferCreated', 'sa{sv}s',
                       [transfer_path, {}, source])
    return (transfer_path, props)
