#include "platform/qt/qt_application.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include "platform/qt/qt_menu.h"

namespace tavrin {
namespace {

constexpr std::uint64_t kShiftMask = std::uint64_t{1} << 17;
constexpr std::uint64_t kControlMask = std::uint64_t{1} << 18;
constexpr std::uint64_t kCommandMask = std::uint64_t{1} << 20;

}  // namespace

QtApplication::QtApplication(std::vector<std::string> resourceFolders)
    : resourceFolders_(std::move(resourceFolders)) {
  tray_.setToolTip("Tavrin");
  dockMenu_.setWindowTitle("Tavrin menu");  // tells it apart from alerts on screen
  tray_.setContextMenu(&dockMenu_);
  connect(&dockMenu_, &QMenu::aboutToShow, this, [this] { refreshDockMenu(); });
  connect(&tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { iconActivated(reason); });
}

QtApplication::~QtApplication() {
  tray_.setContextMenu(nullptr);
}

int QtApplication::run() {
  QTimer::singleShot(0, this, [this] {
    if (delegate_) delegate_->applicationDidFinishLaunching();
    refreshDockMenu();
  });
  return QApplication::exec();
}

bool QtApplication::setActivationPolicy(ActivationPolicy policy) {
  tray_.setVisible(policy == ActivationPolicy::regular);
  return true;
}

void QtApplication::setMainMenu(const Menu& menu) {
  // Without a global menu bar the main menu has no visible form; its items still exist.
  fillQMenu(mainMenu_, menu);
}

void QtApplication::setApplicationIconImage(std::shared_ptr<const Image> image) {
  if (const auto* qt = dynamic_cast<const QtImage*>(image.get())) {
    tray_.setIcon(qt->icon);
    QApplication::setWindowIcon(qt->icon);
  }
}

void QtApplication::activateIgnoringOtherApps() {
  // The alert that follows raises and activates itself.
}

void QtApplication::terminate() {
  QCoreApplication::quit();
}

std::uint64_t QtApplication::currentModifierFlags() const {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  std::uint64_t flags = 0;
  if (held & Qt::ShiftModifier) flags |= kShiftMask;
  if (held & Qt::ControlModifier) flags |= kControlMask;
  if ((held & Qt::AltModifier) || forceOption_) flags |= kOptionKeyMask;
  if (held & Qt::MetaModifier) flags |= kCommandMask;
  return flags;
}

std::optional<std::string> QtApplication::urlForResource(const std::string& name,
                                                         const std::string& extension) const {
  for (const auto& folder : resourceFolders_) {
    const std::string path = folder + "/" + name + "." + extension;
    if (QFileInfo(QString::fromStdString(path)).isFile()) return path;
  }
  return std::nullopt;
}

std::shared_ptr<const Image> QtApplication::loadImage(const std::string& path) const {
  const QPixmap pixmap(QString::fromStdString(path));
  if (pixmap.isNull()) return nullptr;
  return std::make_shared<QtImage>(QIcon(pixmap));
}

void QtApplication::refreshDockMenu() {
  if (delegate_)
    fillQMenu(dockMenu_, delegate_->applicationDockMenu(), [this] { refreshDockMenu(); });
}

void QtApplication::reopen() {
  if (delegate_) delegate_->applicationShouldHandleReopen(false);
  refreshDockMenu();
}

void QtApplication::iconActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick) return;
  const bool middle = reason == QSystemTrayIcon::MiddleClick;
  // Later, so that the click's own event handling is over before an alert runs.
  QTimer::singleShot(0, this, [this, middle] {
    forceOption_ = middle;
    reopen();
    forceOption_ = false;
  });
}

}  // namespace tavrin
