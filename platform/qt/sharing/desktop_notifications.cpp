/*
 * Words the notice that follows a send and posts it to the desktop's notification service, without
 * waiting to learn whether it was shown.
 */
#include "platform/qt/sharing/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace tavrin {

void notifyDesktop(QDBusConnection bus, const std::string& summary, const std::string& body) {
  if (!bus.isConnected()) return;
  auto call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                             "/org/freedesktop/Notifications",
                                             "org.freedesktop.Notifications", "Notify");
  // Order and types must match Notify's signature (susssasa{sv}i): 0u replaces no earlier notice,
  // and -1 leaves the display time to the notification server.
  call << QString("Tavrin") << 0u << QString("tavrin") << QString::fromStdString(summary)
       << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
  bus.asyncCall(call);
}

std::string sentNotice(size_t files, const std::string& device, const std::string& transport,
                       bool delivered) {
  // Only exactly one file takes the singular; 0 gives "0 screenshots".
  const std::string what =
      files == 1 ? std::string("1 screenshot") : std::to_string(files) + " screenshots";
  if (delivered) return "Sent " + what + " to " + device;
  return "Handed " + what + " to " + transport + " for " + device;
}

}  // namespace tavrin
