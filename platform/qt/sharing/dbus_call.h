// Asynchronous D-Bus calls: nothing here ever waits for a reply.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <functional>
#include <string>

// What org.freedesktop.DBus.ObjectManager.GetManagedObjects returns: object path ->
// interface -> properties.
using DBusInterfaces = QMap<QString, QVariantMap>;
using DBusManagedObjects = QMap<QDBusObjectPath, DBusInterfaces>;
Q_DECLARE_METATYPE(DBusInterfaces)
Q_DECLARE_METATYPE(DBusManagedObjects)

namespace tavrin {

// Makes the types above known to Qt's D-Bus marshalling (once is enough; again is harmless).
inline void registerManagedObjectTypes() {
  qDBusRegisterMetaType<DBusInterfaces>();
  qDBusRegisterMetaType<DBusManagedObjects>();
}

// Sends `call` and runs `onReply` with the reply (or the error, on time-out too) when it comes,
// in `context`'s thread; nothing runs if `context` is gone by then.
inline void callAsync(QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                      int timeoutMs, std::function<void(const QDBusMessage&)> onReply) {
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [watcher, onReply = std::move(onReply)] {
                     watcher->deleteLater();
                     onReply(watcher->reply());
                   });
}

// Why a call failed, in words for the user: a call that timed out did not answer; an error
// without a message is named by its error name.
inline std::string dbusFailureReason(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  if (name == "org.freedesktop.DBus.Error.NoReply" ||
      name == "org.freedesktop.DBus.Error.Timeout" ||
      name == "org.freedesktop.DBus.Error.TimedOut") {
    return "it did not answer";
  }
  if (!reply.errorMessage().trimmed().isEmpty()) return reply.errorMessage().toStdString();
  // An empty message (obexd's Failed often has one): say what the error's name says,
  // "org.bluez.obex.Error.NotAuthorized" as "not authorized".
  const QString last = name.section('.', -1);
  std::string words;
  for (const QChar c : last) {
    if (c.isUpper() && !words.empty()) words += ' ';
    words += c.toLower().toLatin1();
  }
  return words.empty() ? std::string("unknown error") : words;
}

}  // namespace tavrin
