#include "platform/qt/desktop_notice.h"

#include <QGuiApplication>
#include <QIcon>

#include "notifications_proxy.h"
#include "platform/qt/dbus/notification_image.h"

namespace tavrin {

void notifyDesktop(QDBusConnection bus, const std::string& sentence) {
  if (!bus.isConnected()) return;
  OrgFreedesktopNotificationsInterface notifications("org.freedesktop.Notifications",
                                                     "/org/freedesktop/Notifications", bus);
  QVariantMap hints{{"desktop-entry", QString("tavrin")}};
  const QImage icon = QGuiApplication::windowIcon().pixmap(48).toImage();
  if (!icon.isNull()) hints.insert("image-data", QVariant::fromValue(imageData(icon)));
  notifications.Notify("Tavrin", 0, "tavrin", "Tavrin", QString::fromStdString(sentence), {}, hints,
                       -1);
}

}  // namespace tavrin
