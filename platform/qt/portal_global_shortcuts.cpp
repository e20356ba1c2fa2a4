#include "platform/qt/portal_global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include "platform/qt/kglobalaccel_hot_keys.h"
#include "portal_proxy.h"

namespace tavrin {
namespace {

const QString kPortalService = "org.freedesktop.portal.Desktop";
const QString kPortalPath = "/org/freedesktop/portal/desktop";
// A fixed session token: the desktop keeps the binding the user made across launches.
const QString kSessionToken = "tavrin";

PortalShortcutList shortcutsIn(const QVariantMap& results) {
  PortalShortcutList list;
  const QVariant value = results.value("shortcuts");
  if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> list;
  return list;
}

}  // namespace

PortalShortcutList portalShortcuts(const QString& trigger) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcutList>();
  return PortalShortcutList{{kShortcutAction,
                             {{"description", QString::fromStdString(shortcutDescription())},
                              {"preferred_trigger", trigger}}}};
}

bool PortalGlobalShortcuts::offered(QDBusConnection bus, int timeoutMs) {
  if (!bus.isConnected()) return false;
  OrgFreedesktopPortalGlobalShortcutsInterface portal(kPortalService, kPortalPath, bus);
  portal.setTimeout(timeoutMs);
  return portal.version() > 0;  // 0 too when the portal has no such interface
}

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, std::function<void()> onTaken)
    : bus_(std::move(bus)),
      onTaken_(std::move(onTaken)),
      portal_(std::make_unique<OrgFreedesktopPortalGlobalShortcutsInterface>(kPortalService,
                                                                             kPortalPath, bus_)) {
  // The signal's slot names QDBusObjectPath by name: Qt finds a type by name only once it has
  // been registered, and connecting would fail quietly before that.
  qRegisterMetaType<QDBusObjectPath>();
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() = default;

void PortalGlobalShortcuts::onResponse(const QString& token, const char* slot) {
  // The request's path is known before the call: subscribing first, no answer is missed.
  QString sender = bus_.baseService().mid(1);
  sender.replace('.', '_');
  const QString request = kPortalPath + "/request/" + sender + "/" + token;
  bus_.connect(kPortalService, request, "org.freedesktop.portal.Request", "Response", this, slot);
}

std::optional<HotKeyRef> PortalGlobalShortcuts::bind() {
  if (registered_ || !bus_.isConnected()) return std::nullopt;
  registered_ = true;
  using Portal = OrgFreedesktopPortalGlobalShortcutsInterface;
  connect(portal_.get(), &Portal::Activated, this, &PortalGlobalShortcuts::activated);
  connect(portal_.get(), &Portal::Deactivated, this, &PortalGlobalShortcuts::deactivated);
  onResponse("tavrin_session", SLOT(sessionCreated(uint, QVariantMap)));
  // KDE's portal binds the shortcuts named here (beyond the standard), and asks nothing.
  const QVariantMap options{{"handle_token", "tavrin_session"},
                            {"session_handle_token", kSessionToken},
                            {"shortcuts", QVariant::fromValue(portalShortcuts(kPortalTrigger))}};
  portal_->CreateSession(options);  // answered through the request's Response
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
  portal_->BindShortcuts(QDBusObjectPath(session_), portalShortcuts(kPortalTrigger), QString(),
                         {{"handle_token", "tavrin_bind"}});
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
