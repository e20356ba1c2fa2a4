/*
 * Sends one desktop notification over D-Bus in two steps: it asks the server for its capabilities,
 * and the answer decides whether the sentence is escaped before Notify goes out. The reply handler
 * holds the proxy's shared pointer, so the proxy outlives this function until the answer comes.
 */
#include "platform/qt/desktop_notice.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include "notifications_proxy.h"
#include "platform/qt/dbus/dbus_call.h"
#include "platform/qt/dbus/notification_image.h"

namespace tavrin {

QString notificationBody(const std::string& sentence, bool markup) {
  const QString text = QString::fromStdString(sentence);
  return markup ? text.toHtmlEscaped() : text;
}

void notifyDesktop(QDBusConnection bus, const std::string& sentence) {
  if (!bus.isConnected() || !QCoreApplication::instance()) return;
  auto notifications = std::make_shared<OrgFreedesktopNotificationsInterface>(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", bus);
  QVariantMap hints{{"desktop-entry", QString("tavrin")}};
  const QImage icon = QGuiApplication::windowIcon().pixmap(48).toImage();
  if (!icon.isNull()) hints.insert("image-data", QVariant::fromValue(imageData(icon)));
  // A server that reads the body as markup would take a name's "<" or "&" for its own.
  whenAnswered(notifications->GetCapabilities(), QCoreApplication::instance(),
               [notifications, hints, sentence](const QDBusPendingReply<QStringList>& reply) {
                 // A failed capabilities call counts as no markup, and the notification is still
                 // sent, with the sentence as it is.
                 const bool markup = !reply.isError() && reply.value().contains("body-markup");
                 notifications->Notify("Tavrin", 0, "tavrin", "Tavrin",
                                       notificationBody(sentence, markup), {}, hints, -1);
               });
}

}  // namespace tavrin
