# -*- coding: utf-8 -*-
'''python-dbusmock's BlueZ template (bluez5), with LE advertising on every adapter

The stock template has no advertising manager. This one gives each adapter that AddAdapter
makes org.bluez.LEAdvertisingManager1, as BlueZ documents it (doc/org.bluez.LEAdvertisingManager
.rst) and as bluetoothd behaves: RegisterAdvertisement reads the caller's object over D-Bus
(Properties.GetAll of org.bluez.LEAdvertisement1) before it answers, so a caller that blocks
on the call never gets an answer; it refuses a missing or unknown Type, service data that is
not a byte array in one variant, data over the 31 bytes of a legacy advertisement, the same
object twice, and more than SupportedInstances; an advertisement goes with its program's bus
connection, and UnregisterAdvertisement of an unknown one is DoesNotExist.

The test reads what was registered with org.bluez.Mock.Advertisements(adapter path).
'''

import importlib.util
import os

import dbus

from dbusmock import mockobject

_spec = importlib.util.spec_from_file_location(
    'bluez5', os.path.join(os.path.dirname(mockobject.__file__), 'templates', 'bluez5.py'))
_stock = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_stock)

BUS_NAME = _stock.BUS_NAME
MAIN_OBJ = _stock.MAIN_OBJ
SYSTEM_BUS = _stock.SYSTEM_BUS
IS_OBJECT_MANAGER = _stock.IS_OBJECT_MANAGER
MOCK_IFACE = 'org.bluez.Mock'
MANAGER_IFACE = 'org.bluez.LEAdvertisingManager1'
ADVERTISEMENT_IFACE = 'org.bluez.LEAdvertisement1'
SUPPORTED_INSTANCES = 5

# The stock template's own methods (AddDevice, PairDevice, …), offered as they are.
for _name in dir(_stock):
    _fn = getattr(_stock, _name)
    if hasattr(_fn, '_dbus_interface') and _name != 'AddAdapter':
        globals()[_name] = _fn

# adapter path → {(sender, object path): properties read}
_registered = {}


def load(mock, parameters):
    _stock.load(mock, parameters)
    mock.AddMethods(MOCK_IFACE, [('Advertisements', 's', 'aa{sv}', Advertisements)])


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='s')
def AddAdapter(self, device_name, system_name):
    path = _stock.AddAdapter(self, device_name, system_name)
    adapter = mockobject.objects[path]
    adapter.AddProperties(MANAGER_IFACE, {
        'ActiveInstances': dbus.Byte(0, variant_level=1),
        'SupportedInstances': dbus.Byte(SUPPORTED_INSTANCES, variant_level=1),
        'SupportedIncludes': dbus.Array(['tx-power', 'appearance', 'local-name'],
                                        signature='s', variant_level=1),
    })
    register = dbus.service.method(MANAGER_IFACE, in_signature='oa{sv}', out_signature='',
                                   sender_keyword='sender',
                                   async_callbacks=('reply', 'error'))(RegisterAdvertisement)
    unregister = dbus.service.method(MANAGER_IFACE, in_signature='o', out_signature='',
                                     sender_keyword='sender')(UnregisterAdvertisement)
    adapter.methods.setdefault(MANAGER_IFACE, {})
    adapter.methods[MANAGER_IFACE]['RegisterAdvertisement'] = ('oa{sv}', '', '', register)
    adapter.methods[MANAGER_IFACE]['UnregisterAdvertisement'] = ('o', '', '', unregister)
    _registered[path] = {}
    return path


def Advertisements(self, adapter):
    return [props for props in _registered.get(adapter, {}).values()]


def _error(name, message):
    return dbus.exceptions.DBusException(message, name='org.bluez.Error.' + name)


def _count_changed(adapter):
    adapter.UpdateProperties(MANAGER_IFACE, {
        'ActiveInstances': dbus.Byte(len(_registered[adapter.path]), variant_level=1)})


def _legacy_length(props):
    '''The bytes BlueZ would put in the advertisement for these properties.'''
    length = 3 if props['Type'] == 'peripheral' else 0  # the flags
    for uuid, data in props.get('ServiceData', {}).items():
        short = uuid.lower().endswith('-0000-1000-8000-00805f9b34fb') and uuid.startswith('0000')
        length += 2 + (2 if short or len(uuid) == 4 else 16) + len(data)
    uuids = props.get('ServiceUUIDs', [])
    if uuids:
        length += 2 + 2 * len(uuids)
    return length


def RegisterAdvertisement(self, path, options, sender=None, reply=None, error=None):
    ads = _registered[self.path]
    key = (str(sender), str(path))
    if key in ads:
        error(_error('AlreadyExists', 'Already Exists'))
        return
    if len(ads) >= SUPPORTED_INSTANCES:
        error(_error('NotPermitted', 'Maximum advertisements reached'))
        return

    def read(props):
        kind = props.get('Type')
        if kind not in ('broadcast', 'peripheral'):
            error(_error('InvalidArguments', 'Invalid arguments in method call'))
            return
        for uuid, data in props.get('ServiceData', {}).items():
            # One variant holding a byte array: bluetoothd refuses anything else.
            if not isinstance(data, dbus.ByteArray) or getattr(data, 'variant_level', 0) != 1:
                error(_error('InvalidArguments', 'Invalid arguments in method call'))
                return
        if _legacy_length(props) > 31:
            error(_error('InvalidLength', 'Advertising data too long.'))
            return
        ads[key] = dbus.Dictionary(props, signature='sv')
        _count_changed(self)
        self.connection.watch_name_owner(str(sender), lambda owner: gone(owner))
        reply()

    def gone(owner):
        if not owner and ads.pop(key, None) is not None:
            _count_changed(self)

    def unreadable(e):
        error(_error('Failed', 'Failed to parse advertisement.'))

    self.connection.call_async(str(sender), str(path), 'org.freedesktop.DBus.Properties', 'GetAll',
                               's', (ADVERTISEMENT_IFACE,), read, unreadable, timeout=5,
                               byte_arrays=True)


def UnregisterAdvertisement(self, path, sender=None):
    if _registered[self.path].pop((str(sender), str(path)), None) is None:
        raise _error('DoesNotExist', 'Does Not Exist')
    _count_changed(self)
