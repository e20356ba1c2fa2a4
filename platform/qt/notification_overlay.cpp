#include "platform/qt/notification_overlay.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tavrin {
namespace {

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";
const QString kInterface = "org.freedesktop.Notifications";
// A service that shows banners for a shorter time hides it itself; one that ignores this
// is told to close it when the overlay's time is up.
constexpr int kExpireMs = 1400;

// The picture as the image-data hint: (iiibiiay), width, height, row stride, alpha, bits per
// sample, channels, RGBA bytes.
QDBusArgument imageData(const QImage& icon) {
  const QImage rgba = icon.convertToFormat(QImage::Format_RGBA8888);
  QDBusArgument image;
  image.beginStructure();
  image << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
        << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                      static_cast<int>(rgba.sizeInBytes()));
  image.endStructure();
  return image;
}

class NotificationOverlay : public OverlayWindow {
 public:
  NotificationOverlay(QDBusConnection bus, QString text, QImage icon)
      : bus_(std::move(bus)), text_(std::move(text)), icon_(std::move(icon)) {}
  ~NotificationOverlay() override { orderOut(); }

  void orderFrontRegardless() override {
    if (*shown_) return;
    *shown_ = true;
    QVariantMap hints{{"transient", true},
                      {"urgency", QVariant::fromValue(uchar{1})},
                      {"desktop-entry", QString("tavrin")}};
    if (!icon_.isNull()) hints.insert("image-data", QVariant::fromValue(imageData(icon_)));
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    call << QString("Tavrin") << 0u << QString() << text_ << QString() << QStringList() << hints
         << kExpireMs;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [bus = bus_, id = id_, shown = shown_](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       const QDBusPendingReply<uint> reply = *w;
                       if (reply.isError()) return;
                       *id = reply.value();
                       // Hidden before the service answered: close it now.
                       if (!*shown) close(bus, *id);
                     });
  }

  void orderOut() override {
    if (!*shown_) return;
    *shown_ = false;
    if (*id_ != 0) close(bus_, *id_);
  }

 private:
  static void close(QDBusConnection bus, uint id) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
    call << id;
    bus.asyncCall(call);
  }

  QDBusConnection bus_;
  QString text_;
  QImage icon_;
  // Shared with the answer to Notify, which may come after this window is gone.
  std::shared_ptr<uint> id_ = std::make_shared<uint>(0);
  std::shared_ptr<bool> shown_ = std::make_shared<bool>(false);
};

}  // namespace

NotificationOverlays::NotificationOverlays(QDBusConnection bus) : bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  const auto call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetServerInformation");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [answered = answered_](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     *answered = !w->isError();
                   });
}

std::unique_ptr<OverlayWindow> NotificationOverlays::makeWindow(const std::string& text,
                                                                const QImage& icon) {
  return std::make_unique<NotificationOverlay>(bus_, QString::fromStdString(text), icon);
}

}  // namespace tavrin
