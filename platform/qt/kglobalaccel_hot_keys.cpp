#include "platform/qt/kglobalaccel_hot_keys.h"

#include <QDBusConnectionInterface>
#include <QKeyCombination>
#include <QPointer>
#include <algorithm>

#include "kglobalaccel_proxy.h"
#include "platform/linux/translation.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kKGlobalAccelService = "org.kde.kglobalaccel";
// setShortcut's flags, as KDE's own clients send them: first the default, then the key to use
// now, which the service answers with the key it really gave (the user's choice, or none).
constexpr uint kIsDefault = 1;
constexpr uint kSetPresent = 2;
// With it, the key given is used even where the user's settings have another (or none), as
// System Settings sets one.
constexpr uint kNoAutoloading = 4;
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

}  // namespace

KGlobalAccelHotKeys::KGlobalAccelHotKeys(QDBusConnection bus, OnTaken onTaken)
    : bus_(std::move(bus)),
      onTaken_(std::move(onTaken)),
      service_(std::make_unique<OrgKdeKGlobalAccelInterface>(kKGlobalAccelService, "/kglobalaccel",
                                                             bus_)) {
  service_->setTimeout(kReplyTimeoutMs);
}

KGlobalAccelHotKeys::~KGlobalAccelHotKeys() = default;

bool KGlobalAccelHotKeys::running(const QDBusConnection& bus) {
  return bus.isConnected() && bus.interface()->isServiceRegistered(kKGlobalAccelService).value();
}

std::optional<HotKeyRef> KGlobalAccelHotKeys::bind() {
  if (registered_ || !bus_.isConnected()) return std::nullopt;
  registered_ = true;
  using Component = OrgKdeKglobalaccelComponentInterface;
  component_ = std::make_unique<Component>(
      kKGlobalAccelService, QStringLiteral("/component/") + kShortcutComponent, bus_);
  connect(component_.get(), &Component::globalShortcutPressed, this, &KGlobalAccelHotKeys::pressed);
  connect(component_.get(), &Component::globalShortcutReleased, this,
          &KGlobalAccelHotKeys::released);
  // One connection delivers its calls in order: no need to wait between them.
  service_->doRegister(actionId());
  keys_ = {kQtHotKey.toCombined()};
  service_->setShortcut(actionId(), keys_, kIsDefault);
  whenAnswered(service_->setShortcut(actionId(), keys_, kSetPresent), this,
               [this](const QDBusPendingReply<QList<int>>& reply) {
                 if (reply.isError()) return;  // no answer: no hot key
                 // The service answers [0] when another shortcut holds the key.
                 const auto given = reply.value();
                 const bool ours =
                     std::any_of(given.begin(), given.end(), [](int k) { return k != 0; });
                 if (!ours && onTaken_) {
                   onTaken_([self = QPointer<KGlobalAccelHotKeys>(this)] {
                     if (self) self->takeTheKey();
                   });
                 }
               });
  return HotKeyRef{1};
}

void KGlobalAccelHotKeys::takeTheKey() {
  whenAnswered(service_->action(kQtHotKey.toCombined()), this,
               [this](const QDBusPendingReply<QStringList>& holder) {
                 // An action id names its component and itself first; nothing holds it: [].
                 if (!holder.isError() && holder.value().size() >= 2 &&
                     holder.value().first() != kShortcutComponent) {
                   service_->setForeignShortcut(holder.value(), {});
                 }
                 service_->setShortcut(actionId(), keys_, kSetPresent | kNoAutoloading);
               });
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
