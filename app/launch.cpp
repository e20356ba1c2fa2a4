// What the controller does once the application has finished launching.
#include "app/app_delegate.h"

namespace tavrin {

void AppDelegate::applicationDidFinishLaunching() {
  platform_.application.showStatusIcon();
  loadMode();
  updateIcon();
  setupMainMenu();
  registerHotKey();
  // Unlike a switch to single mode, launching marks nothing as offered.
  if (mode == SendMode::single) startWatching();
  registerLoginItemIfFirstTime();
  showWelcomeIfFirstTime();
}

// The main menu's one command: quit, by its key.
void AppDelegate::setupMainMenu() {
  platform_.application.setQuitShortcut(
      [&application = platform_.application] { application.terminate(); });
}

}  // namespace tavrin
