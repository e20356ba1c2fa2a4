#include "platform/qt/portal_global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include "platform/qt/kglobalaccel_hot_keys.h"

// a(sa{sv}): the shortcuts, each an id and its properties.
using PortalShortcut = std::pair<QString, QVariantMap>;
using PortalShortcutList = QList<PortalShortcut>;
Q_DECLARE_METATYPE(PortalShortcutList)

namespace tavrin {
namespace {

const QString kService = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kInterface = "org.freedesktop.portal.GlobalShortcuts";
// A fixed session token: the desktop keeps the binding the user made across launches.
const QString kSessionToken = "tavrin";

PortalShortcutList shortcutsIn(const QVariantMap& results) {
  PortalShortcutList list;
  const QVariant value = results.value("shortcuts");
  if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> list;
  return list;
}

}  // namespace

QVariant portalShortcuts(const QString& trigger) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcutList>();
  const PortalShortcutList list{{kShortcutAction,
                                 {{"description", QString::fromStdString(shortcutDescription())},
                                  {"preferred_trigger", trigger}}}};
  return QVariant::fromValue(list);
}

bool PortalGlobalShortcuts::offered(QDBusConnection bus, int timeoutMs) {
  if (!bus.isConnected()) return false;
  const auto get =
      QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get")
      << kInterface << QString("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage &&
         reply.arguments().value(0).value<QDBusVariant>().variant().toUInt() > 0;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, std::function<void()> onTaken)
    : bus_(std::move(bus)), onTaken_(std::move(onTaken)) {
  // The signal's slot names QDBusObjectPath by name: Qt finds a type by name only once it has
  // been registered, and connecting would fail quietly before that.
  qRegisterMetaType<QDBusObjectPath>();
}

void PortalGlobalShortcuts::onResponse(const QString& token, const char* slot) {
  // The request's path is known before the call: subscribing first, no answer is missed.
  QString sender = bus_.baseService().mid(1);
  sender.replace('.', '_');
  const QString request = kPath + "/request/" + sender + "/" + token;
  bus_.connect(kService, request, "org.freedesktop.portal.Request", "Response", this, slot);
}

std::optional<HotKeyRef> PortalGlobalShortcuts::bind() {
  if (registered_ || !bus_.isConnected()) return std::nullopt;
  registered_ = true;
  bus_.connect(kService, kPath, kInterface, "Activated", this,
               SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  bus_.connect(kService, kPath, kInterface, "Deactivated", this,
               SLOT(deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
  onResponse("tavrin_session", SLOT(sessionCreated(uint, QVariantMap)));
  // KDE's portal binds the shortcuts named here (beyond the standard), and asks nothing.
  const QVariantMap options{{"handle_token", "tavrin_session"},
                            {"session_handle_token", kSessionToken},
                            {"shortcuts", portalShortcuts(kPortalTrigger)}};
  bus_.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, "CreateSession") << options,
            QDBus::NoBlock);
  return HotKeyRef{1};
}

void PortalGlobalShortcuts::sessionCreated(uint response, const QVariantMap& results) {
  if (response != 0) return;  // no session: no hot key
  const QVariant handle = results.value("session_handle");
  // The portal's documentation says an object path; 1.16 sends it as a string.
  session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                 ? handle.value<QDBusObjectPath>().path()
                 : handle.toString();
  for (const auto& [id, properties] : shortcutsIn(results)) {
    if (id == kShortcutAction) {
      checkBound(results);
      return;
    }
  }
  // The standard way: bind now (the desktop may ask the user first).
  onResponse("tavrin_bind", SLOT(shortcutsBound(uint, QVariantMap)));
  bus_.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, "BindShortcuts")
                << QVariant::fromValue(QDBusObjectPath(session_)) << portalShortcuts(kPortalTrigger)
                << QString() << QVariantMap{{"handle_token", "tavrin_bind"}},
            QDBus::NoBlock);
}

void PortalGlobalShortcuts::shortcutsBound(uint response, const QVariantMap& results) {
  if (response == 0) checkBound(results);  // otherwise declined: no hot key, nothing to say
}

void PortalGlobalShortcuts::checkBound(const QVariantMap& results) {
  for (const auto& [id, properties] : shortcutsIn(results)) {
    // What the desktop says the key is: empty when it gave the shortcut none.
    if (id == kShortcutAction && !properties.value("trigger_description").toString().isEmpty())
      return;
  }
  if (onTaken_) onTaken_();
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath& session, const QString& id,
                                      qulonglong timestamp, const QVariantMap&) {
  if (session.path() != session_ || id != kShortcutAction) return;
  keyDown(static_cast<qint64>(timestamp));
}

void PortalGlobalShortcuts::deactivated(const QDBusObjectPath& session, const QString& id,
                                        qulonglong, const QVariantMap&) {
  if (session.path() == session_ && id == kShortcutAction) keyUp();
}

}  // namespace tavrin
