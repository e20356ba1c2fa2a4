// The structured type of GLib's action group (org.gtk.Actions) that GSConnect's client names,
// and its marshalling.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusSignature>
#include <QVariantList>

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

// Makes the type known to Qt's D-Bus marshalling (once is enough; again is harmless).
inline void registerGtkActionTypes() {
  qDBusRegisterMetaType<GtkActionDescription>();
}

}  // namespace tavrin
