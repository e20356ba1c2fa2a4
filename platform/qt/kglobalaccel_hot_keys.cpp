#include "platform/qt/kglobalaccel_hot_keys.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QKeyCombination>
#include <algorithm>

#include "platform/linux/translation.h"
#include "platform/qt/sharing/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.kde.kglobalaccel";
const QString kInterface = "org.kde.KGlobalAccel";
const QString kComponentInterface = "org.kde.kglobalaccel.Component";
// setShortcut's flags, as KDE's own clients send them: first the default, then the key to use
// now, which the service answers with the key it really gave (the user's choice, or none).
constexpr uint kIsDefault = 1;
constexpr uint kSetPresent = 2;
constexpr int kReplyTimeoutMs = 5000;
// Qt's key code of the hot key: the A key with Ctrl and Meta (Super).
constexpr QKeyCombination kQtHotKey(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_A);

}  // namespace

std::string shortcutDescription() {
  return translated("Switch the send mode");
}

namespace {

QStringList actionId() {
  return {kShortcutComponent, kShortcutAction, "Tavrin",
          QString::fromStdString(shortcutDescription())};
}

QDBusMessage setShortcut(int key, uint flags) {
  return QDBusMessage::createMethodCall(kService, "/kglobalaccel", kInterface, "setShortcut")
         << actionId() << QVariant::fromValue(QList<int>{key}) << flags;
}

}  // namespace

KGlobalAccelHotKeys::KGlobalAccelHotKeys(QDBusConnection bus, std::function<void()> onTaken)
    : bus_(std::move(bus)), onTaken_(std::move(onTaken)) {}

bool KGlobalAccelHotKeys::running(const QDBusConnection& bus) {
  return bus.isConnected() && bus.interface()->isServiceRegistered(kService).value();
}

std::optional<HotKeyRef> KGlobalAccelHotKeys::bind() {
  if (registered_ || !bus_.isConnected()) return std::nullopt;
  registered_ = true;
  const QString component = QStringLiteral("/component/") + kShortcutComponent;
  bus_.connect(kService, component, kComponentInterface, "globalShortcutPressed", this,
               SLOT(pressed(QString, QString, qlonglong)));
  bus_.connect(kService, component, kComponentInterface, "globalShortcutReleased", this,
               SLOT(released(QString, QString, qlonglong)));
  // One connection delivers its calls in order: no need to wait between them.
  bus_.call(QDBusMessage::createMethodCall(kService, "/kglobalaccel", kInterface, "doRegister")
                << actionId(),
            QDBus::NoBlock);
  bus_.call(setShortcut(kQtHotKey.toCombined(), kIsDefault), QDBus::NoBlock);
  callAsync(bus_, setShortcut(kQtHotKey.toCombined(), kSetPresent), this, kReplyTimeoutMs,
            [this](const QDBusMessage& reply) {
              if (reply.type() != QDBusMessage::ReplyMessage) return;  // no answer: no hot key
              const auto keys = qdbus_cast<QList<int>>(reply.arguments().value(0));
              // The service answers [0] when another shortcut holds the key.
              const bool ours = std::any_of(keys.begin(), keys.end(), [](int k) { return k; });
              if (!ours && onTaken_) onTaken_();
            });
  return HotKeyRef{1};
}

void KGlobalAccelHotKeys::pressed(const QString& component, const QString& action,
                                  qlonglong timestamp) {
  if (component != kShortcutComponent || action != kShortcutAction) return;
  keyDown(timestamp);
}

void KGlobalAccelHotKeys::released(const QString& component, const QString& action, qlonglong) {
  if (component == kShortcutComponent && action == kShortcutAction) keyUp();
}

}  // namespace tavrin
