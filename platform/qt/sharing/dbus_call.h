// Asynchronous D-Bus calls: nothing here ever waits for a reply.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <functional>

namespace tavrin {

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

}  // namespace tavrin
