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

void AppDelegate::setupMainMenu() {
  MenuItem quit;
  quit.title = platform_.texts.menuQuit;
  quit.actionName = "terminate:";
  quit.keyEquivalent = "q";
  quit.action = [&application = platform_.application](const MenuItem&) {
    application.terminate();
  };
  auto applicationMenu = std::make_shared<Menu>();
  applicationMenu->items.push_back(std::move(quit));
  MenuItem applicationItem;
  applicationItem.submenu = std::move(applicationMenu);
  Menu mainMenu;
  mainMenu.items.push_back(std::move(applicationItem));
  platform_.application.setMainMenu(mainMenu);
}

}  // namespace tavrin
