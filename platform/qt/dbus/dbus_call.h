// Asynchronous D-Bus calls: nothing here ever waits for a reply.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <functional>
#include <string>

#include "core/status.h"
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

// A generated client's call that failed: `reason` is what that failure means to the caller;
// the status keeps the error's name as its detail and the service's own words as its message.
inline Status dbusFailure(const QDBusMessage& reply, Reason reason = Reason::failed) {
  return Status(reason, reply.errorName().toStdString())
      .withMessage(reply.errorMessage().trimmed().toStdString());
}

}  // namespace tavrin
