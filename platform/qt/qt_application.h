// The application object on a Linux desktop: the status-area icon stands for the Dock icon.
#pragma once

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/status_notifier_hosts.h"

namespace tavrin {

// The picture at `file` as an icon, with its panel sizes, under its theme name when an icon
// theme has one.
QIcon iconWithSizes(const QFileInfo& file, const QPixmap& large);

class QtApplication : public QObject, public Application {
 public:
  // `resourceFolders`: where bundled resources are looked for, in order; `bus`: where a
  // status area over D-Bus is looked for.
  explicit QtApplication(std::vector<std::string> resourceFolders,
                         QDBusConnection bus = QDBusConnection::sessionBus());
  ~QtApplication() override;

  void setDelegate(ApplicationDelegate* delegate) override { delegate_ = delegate; }
  // Runs once the controller has finished launching (the backend's own checks).
  void setAfterLaunch(std::function<void()> afterLaunch) { afterLaunch_ = std::move(afterLaunch); }
  // Runs at once on each click of the icon, before the controller hears of it.
  void setOnIconClick(std::function<void()> onClick) { onIconClick_ = std::move(onClick); }
  int run() override;
  void showStatusIcon() override;
  // Whether the desktop has a status area to show the icon in now.
  bool hasStatusArea() const;
  void setQuitShortcut(Task quit) override { quit_ = std::move(quit); }
  bool setStatusIconImage(const std::string& path) override;
  void setIconToolTip(const std::string& text) override;
  void terminate() override;
  std::optional<std::string> resourcePath(const std::string& name,
                                          const std::string& extension) const override;

  // Asks the controller for the menu again and rebuilds it when what it shows has changed,
  // so that a host that shows it without telling (a menu exported over D-Bus) never shows a
  // stale one. Never while Qt shows it as a popup: the change waits until it closes. A host
  // that draws it over DBusMenu fetches the new layout when it next shows it.
  void refreshDockMenu();
  // What a second launch asks for: the same as a click on the icon.
  void reopen();
  // What `tavrin --switch-mode` asks for: the same as the menu's switch.
  void switchMode();

  // What the status icon shows, or will show once there is a status area.
  const QIcon& iconImage() const { return icon_; }
  const QString& toolTip() const { return toolTip_; }
  QMenu& dockMenu() { return dockMenu_; }

 private:
  void iconActivated(QSystemTrayIcon::ActivationReason reason);
  void makeStatusIcon();
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::vector<std::string> resourceFolders_;
  ApplicationDelegate* delegate_ = nullptr;
  std::function<void()> afterLaunch_;
  std::function<void()> onIconClick_;
  StatusNotifierHosts hosts_;
  // Made only when there is a status area to show it in: Qt settles which kind of area there
  // is when the icon is made, for the life of the process.
  std::unique_ptr<QSystemTrayIcon> tray_;
  QIcon icon_;
  QString toolTip_ = "Tavrin";
  QMenu dockMenu_;
  std::optional<Menu> dockMenuShown_;  // the menu as built
  Task quit_;
};

}  // namespace tavrin
