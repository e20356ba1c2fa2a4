// The global hot key through the XDG desktop portal's GlobalShortcuts, for Wayland desktops
// other than Plasma: the desktop binds the key and tells of each press.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/shortcut_presses.h"

class OrgFreedesktopPortalGlobalShortcutsInterface;

namespace tavrin {

class PortalGlobalShortcuts : public QObject, public ServiceHotKeys {
  Q_OBJECT
 public:
  // `onTaken` runs when the desktop binds the shortcut to no key (another one holds it).
  PortalGlobalShortcuts(QDBusConnection bus, std::function<void()> onTaken);
  ~PortalGlobalShortcuts() override;

  // Whether the session's portal has GlobalShortcuts at all (GNOME 43 and 44 have none).
  // Waits for the portal's answer, at most `timeoutMs`.
  static bool offered(QDBusConnection bus, int timeoutMs);
  // (A portal that is only activatable starts now; it takes well under a second.)
  bool offered() const override { return offered(bus_, 2000); }

 private slots:
  void sessionCreated(uint response, const QVariantMap& results);
  void shortcutsBound(uint response, const QVariantMap& results);
  void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                 const QVariantMap& options);
  void deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);

 private:
  // The portal answers later: with no portal, or when the user declines, there is no hot key.
  std::optional<HotKeyRef> bind() override;
  // Subscribes `slot` to the Response of the request made with `token`; then it is called.
  void onResponse(const QString& token, const char* slot);
  void checkBound(const QVariantMap& results);

  QDBusConnection bus_;
  std::function<void()> onTaken_;
  std::unique_ptr<OrgFreedesktopPortalGlobalShortcutsInterface> portal_;
  QString session_;
  bool registered_ = false;
};

// a(sa{sv}): shortcuts, each an id and its properties.
using PortalShortcut = QPair<QString, QVariantMap>;
using PortalShortcutList = QList<PortalShortcut>;
// The shortcut list the portal takes: our one shortcut and its preferred key.
PortalShortcutList portalShortcuts(const QString& trigger);
// The portal's words for the hot key's keys.
inline constexpr const char* kPortalTrigger = "CTRL+LOGO+a";

}  // namespace tavrin
