// The structured D-Bus types the generated clients name in their interface files, and their
// marshalling.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QMap>
#include <QVariantList>
#include <QVariantMap>

// What an object manager lists: object path -> interface -> properties.
using DBusInterfaces = QMap<QString, QVariantMap>;
using DBusManagedObjects = QMap<QDBusObjectPath, DBusInterfaces>;
Q_DECLARE_METATYPE(DBusInterfaces)
Q_DECLARE_METATYPE(DBusManagedObjects)

// org.gtk.Actions' description of one action, (bgav): whether it is enabled, its parameter's
// type, and its state (empty for a stateless action).
struct GtkActionDescription {
  bool enabled = false;
  QDBusSignature parameterType;
  QVariantList state;
};
Q_DECLARE_METATYPE(GtkActionDescription)

inline QDBusArgument& operator<<(QDBusArgument& argument, const GtkActionDescription& action) {
  argument.beginStructure();
  argument << action.enabled << action.parameterType << action.state;
  argument.endStructure();
  return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument,
                                       GtkActionDescription& action) {
  argument.beginStructure();
  argument >> action.enabled >> action.parameterType >> action.state;
  argument.endStructure();
  return argument;
}

namespace tavrin {

// Makes the types above known to Qt's D-Bus marshalling (once is enough; again is harmless).
inline void registerDBusTypes() {
  qDBusRegisterMetaType<DBusInterfaces>();
  qDBusRegisterMetaType<DBusManagedObjects>();
  qDBusRegisterMetaType<GtkActionDescription>();
}

}  // namespace tavrin
