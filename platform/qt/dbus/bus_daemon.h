// Questions to the bus daemon itself, asked without waiting for the answer.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QStringList>

namespace tavrin {

// Whether `name` has an owner now (the service runs).
QDBusPendingReply<bool> askNameHasOwner(const QDBusConnection& bus, const QString& name,
                                        int timeoutMs);
// The unique name of the connection that owns `name` (an error when none does).
QDBusPendingReply<QString> askNameOwner(const QDBusConnection& bus, const QString& name,
                                        int timeoutMs);
// The names the bus can start on demand.
QDBusPendingReply<QStringList> askActivatableNames(const QDBusConnection& bus, int timeoutMs);

}  // namespace tavrin
