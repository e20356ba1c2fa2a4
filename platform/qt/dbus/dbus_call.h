// Asynchronous D-Bus calls: nothing here ever waits for a reply.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <functional>
#include <string>

#include "platform/linux/translation.h"
#include "platform/qt/dbus/dbus_types.h"

namespace tavrin {

// Runs `onReply` with the typed reply of a generated client's call when it comes (an error, on
// time-out too), in `context`'s thread; nothing runs if `context` is gone by then.
template <typename... Types, typename Function>
void whenAnswered(const QDBusPendingReply<Types...>& call, QObject* context, Function onReply) {
  auto* watcher = new QDBusPendingCallWatcher(call, context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [watcher, onReply = std::move(onReply)] {
                     watcher->deleteLater();
                     onReply(QDBusPendingReply<Types...>(*watcher));
                   });
}

// Why a call failed, in words for the user (the {reason} of "Could not send to {device}:
// {reason}"). D-Bus's own
// texts are for developers ("Did not receive a reply. Possible causes include ..."), so the
// errors a user meets are named by what they mean; a peer's own message is kept.
inline std::string dbusFailureReason(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  const QString last = name.section('.', -1);
  if (last == "NoReply" || last == "Timeout" || last == "TimedOut")
    return translated("it did not answer");
  if (last == "NotAuthorized" || last == "AccessDenied" || last == "Forbidden" ||
      last == "Rejected" || last == "Refused" || last == "NotPermitted") {
    return translated("it refused");
  }
  if (name.startsWith("org.freedesktop.DBus.Error.")) {
    if (last == "ServiceUnknown" || last == "NameHasNoOwner" || last == "Disconnected" ||
        last == "UnknownObject" || last == "UnknownMethod") {
      return translated("the sharing service stopped or changed");
    }
    return translated("the sharing service gave an error");
  }
  if (!reply.errorMessage().trimmed().isEmpty()) return reply.errorMessage().toStdString();
  return translated("it gave no reason");
}

}  // namespace tavrin
