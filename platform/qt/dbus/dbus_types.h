// The structured D-Bus types the generated clients name in their interface files, and their
// marshalling.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariantMap>

// What an object manager lists: object path -> interface -> properties.
using DBusInterfaces = QMap<QString, QVariantMap>;
using DBusManagedObjects = QMap<QDBusObjectPath, DBusInterfaces>;
Q_DECLARE_METATYPE(DBusInterfaces)
Q_DECLARE_METATYPE(DBusManagedObjects)

namespace tavrin {

// Makes the types above known to Qt's D-Bus marshalling (once is enough; again is harmless).
inline void registerDBusTypes() {
  qDBusRegisterMetaType<DBusInterfaces>();
  qDBusRegisterMetaType<DBusManagedObjects>();
}

}  // namespace tavrin
