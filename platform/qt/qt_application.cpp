#include "platform/qt/qt_application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include "platform/qt/current_session.h"
#include "platform/qt/modal_gate.h"
#include "platform/qt/qt_menu.h"

namespace tavrin {
QtApplication::QtApplication(std::vector<std::string> resourceFolders, QDBusConnection bus)
    : resourceFolders_(std::move(resourceFolders)), hosts_(bus) {
  dockMenu_.setWindowTitle("Tavrin menu");  // tells it apart from alerts on screen
  // A host that draws the menu itself (DBusMenu) announces an opening it may never close
  // (GNOME's AppIndicator host sends one when it attaches), so only the menu's own visibility
  // tells that the user has it open under the pointer.
  connect(&dockMenu_, &QMenu::aboutToShow, this, [this] { refreshDockMenu(); });
  connect(&dockMenu_, &QMenu::aboutToHide, this, [this] {
    // What changed while it was open shows from now on (after it has gone).
    QTimer::singleShot(0, this, [this] { refreshDockMenu(); });
  });
  // Ctrl+Q quits from every window of the program, an alert's too (an application shortcut
  // would not reach past a modal one).
  qApp->installEventFilter(this);
}

QtApplication::~QtApplication() {
  if (tray_) tray_->setContextMenu(nullptr);
}

int QtApplication::run() {
  QTimer::singleShot(0, this, [this] {
    ModalGate::shared().run([this] {
      if (delegate_) delegate_->applicationDidFinishLaunching();
      refreshDockMenu();
      if (afterLaunch_) afterLaunch_();
    });
  });
  return QApplication::exec();
}

void QtApplication::showStatusIcon() {
  // Qt settles when the icon is made whether a status area over D-Bus exists, for the life of
  // the process: made before one came, the icon would never show in a later one. On X11 it has
  // the X system tray to fall back on, which it follows; elsewhere the icon waits for a host.
  if (currentSession().onX11() || hosts_.registered()) {
    makeStatusIcon();
    return;
  }
  hosts_.whenRegistered([this] { makeStatusIcon(); });
}

void QtApplication::makeStatusIcon() {
  if (tray_) return;
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setIcon(icon_);
  tray_->setToolTip(toolTip_);
  tray_->setContextMenu(&dockMenu_);
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { iconActivated(reason); });
  tray_->setVisible(true);
}

void QtApplication::setIconToolTip(const std::string& text) {
  toolTip_ = QString::fromStdString(text);
  if (tray_) tray_->setToolTip(toolTip_);
}

bool QtApplication::hasStatusArea() const {
  if (currentSession().onX11()) return QSystemTrayIcon::isSystemTrayAvailable();
  return hosts_.registered();
}

bool QtApplication::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (!quit_ || key->modifiers() != Qt::ControlModifier || key->key() != Qt::Key_Q ||
      key->isAutoRepeat()) {
    return false;
  }
  // Quitting ends any alert's loop too, so it is not held back by one.
  quit_();
  return true;
}

bool QtApplication::setStatusIconImage(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  const QPixmap pixmap(file.filePath());
  if (pixmap.isNull()) return false;
  const QIcon icon = iconWithSizes(file, pixmap);
  icon_ = icon;
  if (tray_) tray_->setIcon(icon);
  QApplication::setWindowIcon(icon);
  return true;
}

void QtApplication::terminate() {
  QCoreApplication::quit();
}

std::optional<std::string> QtApplication::resourcePath(const std::string& name,
                                                       const std::string& extension) const {
  for (const auto& folder : resourceFolders_) {
    const std::string path = folder + "/" + name + "." + extension;
    if (QFileInfo(QString::fromStdString(path)).isFile()) return path;
  }
  return std::nullopt;
}

QIcon iconWithSizes(const QFileInfo& file, const QPixmap& large) {
  // The panel sizes are drawn for their own pixel grid (sizes/<name>-<N>.png beside the
  // picture; each one's size is read from the file); the large picture serves every other size.
  QIcon icon(large);
  const QString pattern = file.completeBaseName() + "-*." + file.suffix();
  for (const QFileInfo& sized : QDir(file.path() + "/sizes").entryInfoList({pattern}, QDir::Files))
    icon.addFile(sized.filePath());
  // Installed, "icon-multi" is also the theme icon "tavrin-multi", so that an icon theme can
  // restyle it (and a StatusNotifierItem host is given its name).
  QString themeName = file.completeBaseName();
  themeName.replace(QLatin1String("icon-"), QLatin1String("tavrin-"));
  return QIcon::fromTheme(themeName, icon);
}

void QtApplication::refreshDockMenu() {
  if (!delegate_ || dockMenu_.isVisible()) return;
  const Menu menu = delegate_->applicationDockMenu();
  if (dockMenuShown_ && sameMenu(menu, *dockMenuShown_)) return;
  dockMenuShown_ = menu;
  fillQMenu(dockMenu_, menu, [this] { refreshDockMenu(); });
}

void QtApplication::reopen() {
  ModalGate::shared().run([this] {
    if (delegate_) delegate_->applicationShouldHandleReopen(false);
    refreshDockMenu();
  });
}

void QtApplication::switchMode() {
  ModalGate::shared().run([this] {
    if (!delegate_) return;
    for (const MenuItem& item : delegate_->applicationDockMenu().items) {
      if (item.actionName == "menuSwitchMode") item.choose();
    }
    refreshDockMenu();
  });
}

void QtApplication::iconActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick) return;
  // A middle click, or Alt held at the click, asks for a resend.
  const bool force = reason == QSystemTrayIcon::MiddleClick ||
                     (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
  if (onIconClick_) onIconClick_();
  // Later, so that the click's own event handling is over before an alert runs.
  QTimer::singleShot(0, this, [this, force] {
    ModalGate::shared().run([this, force] {
      if (delegate_) delegate_->applicationShouldHandleReopen(force);
      refreshDockMenu();
    });
  });
}

}  // namespace tavrin
