#include "platform/qt/dbus/bus_daemon.h"

#include "bus_proxy.h"

namespace tavrin {
namespace {

struct BusDaemon : OrgFreedesktopDBusInterface {
  BusDaemon(const QDBusConnection& bus, int timeoutMs)
      : OrgFreedesktopDBusInterface("org.freedesktop.DBus", "/org/freedesktop/DBus", bus) {
    setTimeout(timeoutMs);
  }
};

}  // namespace

QDBusPendingReply<bool> askNameHasOwner(const QDBusConnection& bus, const QString& name,
                                        int timeoutMs) {
  return BusDaemon(bus, timeoutMs).NameHasOwner(name);
}

QDBusPendingReply<QString> askNameOwner(const QDBusConnection& bus, const QString& name,
                                        int timeoutMs) {
  return BusDaemon(bus, timeoutMs).GetNameOwner(name);
}

QDBusPendingReply<QStringList> askActivatableNames(const QDBusConnection& bus, int timeoutMs) {
  return BusDaemon(bus, timeoutMs).ListActivatableNames();
}

}  // namespace tavrin
