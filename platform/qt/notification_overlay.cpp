#include "platform/qt/notification_overlay.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QVariantMap>

#include "notifications_proxy.h"
#include "platform/qt/dbus/dbus_call.h"
#include "platform/qt/dbus/notification_image.h"

namespace tavrin {
namespace {

const QString kNotificationService = "org.freedesktop.Notifications";
const QString kNotificationPath = "/org/freedesktop/Notifications";
// The overlay's time, for a service that honours it (GNOME Shell keeps its own).
constexpr int kExpireMs = 1400;

// Shown, it stays for the desktop's own time: a banner waits its turn behind other banners
// (GNOME shows one at a time), and closing it when the overlay's time is up would drop one
// that has not been seen yet. A later switch replaces it, in place or in the queue.
class NotificationOverlay : public OverlayWindow {
 public:
  NotificationOverlay(std::shared_ptr<OrgFreedesktopNotificationsInterface> notifications,
                      QString text, QImage icon, std::shared_ptr<uint> last)
      : notifications_(std::move(notifications)),
        text_(std::move(text)),
        icon_(std::move(icon)),
        last_(std::move(last)) {}

  void show() override {
    if (shown_) return;
    shown_ = true;
    QVariantMap hints{{"transient", true},
                      {"urgency", QVariant::fromValue(uchar{1})},
                      {"desktop-entry", QString("tavrin")}};
    if (!icon_.isNull()) hints.insert("image-data", QVariant::fromValue(imageData(icon_)));
    // The text as the body: a banner's title line is bold and cut off at about 40 characters.
    whenAnswered(
        notifications_->Notify("Tavrin", *last_, {}, "Tavrin", text_, {}, hints, kExpireMs),
        QCoreApplication::instance(), [last = last_](const QDBusPendingReply<uint>& reply) {
          if (!reply.isError()) *last = reply.value();
        });
  }

  void hide() override {}

 private:
  std::shared_ptr<OrgFreedesktopNotificationsInterface> notifications_;
  QString text_;
  QImage icon_;
  std::shared_ptr<uint> last_;  // the id of the last banner, shared by all of them
  bool shown_ = false;
};

}  // namespace

NotificationOverlays::NotificationOverlays(QDBusConnection bus)
    : notifications_(std::make_shared<OrgFreedesktopNotificationsInterface>(
          kNotificationService, kNotificationPath, bus)) {
  if (!bus.isConnected()) return;
  using Information = QDBusPendingReply<QString, QString, QString, QString>;
  whenAnswered(notifications_->GetServerInformation(), QCoreApplication::instance(),
               [answered = answered_](const Information& reply) { *answered = !reply.isError(); });
}

std::unique_ptr<OverlayWindow> NotificationOverlays::makeWindow(const std::string& text,
                                                                const QImage& icon) {
  return std::make_unique<NotificationOverlay>(notifications_, QString::fromStdString(text), icon,
                                               last_);
}

NotificationOverlays::~NotificationOverlays() = default;

}  // namespace tavrin
