// The global hot key on KDE Plasma: a shortcut of KDE's global-shortcut service
// (org.kde.kglobalaccel, which KWin runs), so that it works for Wayland windows too.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/shortcut_presses.h"

class OrgKdeKGlobalAccelInterface;
class OrgKdeKglobalaccelComponentInterface;

namespace tavrin {

// The shortcut's names in the service (what System Settings > Shortcuts shows).
inline constexpr const char* kShortcutComponent = "tavrin";
inline constexpr const char* kShortcutAction = "switch-mode";
// The shortcut's name where the desktop lists it, in the user's language.
std::string shortcutDescription();

class KGlobalAccelHotKeys : public QObject, public ServiceHotKeys {
  Q_OBJECT
 public:
  // What runs when the service answers that the key is not ours (another shortcut holds it, or
  // the user has taken it away from Tavrin), given the way to take it back: from the shortcut
  // that holds it (KWin's "Activate Window Demanding Attention" by default) to Tavrin's, as
  // System Settings would. Only the user's word should take it.
  using OnTaken = std::function<void(std::function<void()> takeTheKey)>;
  KGlobalAccelHotKeys(QDBusConnection bus, OnTaken onTaken);
  ~KGlobalAccelHotKeys() override;

  // Whether the service runs on the bus now (one that is only activatable does not count: it
  // would start a daemon of its own, outside the compositor).
  static bool running(const QDBusConnection& bus);

 private slots:
  void pressed(const QString& component, const QString& action, qlonglong timestamp);
  void released(const QString& component, const QString& action, qlonglong timestamp);

 private:
  // The service answers later: the binding counts as made, and a key taken is reported to
  // `onTaken`.
  std::optional<HotKeyRef> bind() override;

  QDBusConnection bus_;
  void takeTheKey();

  OnTaken onTaken_;
  std::unique_ptr<OrgKdeKGlobalAccelInterface> service_;
  std::unique_ptr<OrgKdeKglobalaccelComponentInterface> component_;
  bool registered_ = false;
  QList<int> keys_;
};

}  // namespace tavrin
