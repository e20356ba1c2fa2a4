#include "platform/qt/status_host.h"

#include <QDBusConnectionInterface>

namespace tavrin {

IconClick statusHostIconClick(QDBusConnection bus) {
  if (!bus.isConnected() || !bus.interface()) return IconClick::single;
  // The bus itself answers these at once; no service is waited for.
  const auto owner = [&](const char* name) {
    const QDBusReply<QString> reply = bus.interface()->serviceOwner(name);
    return reply.isValid() ? reply.value() : QString();
  };
  const QString shell = owner("org.gnome.Shell");
  if (shell.isEmpty()) return IconClick::single;
  const QString watcher = owner("org.kde.StatusNotifierWatcher");
  return watcher.isEmpty() || watcher == shell ? IconClick::double_ : IconClick::single;
}

}  // namespace tavrin
