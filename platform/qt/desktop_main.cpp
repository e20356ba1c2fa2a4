// The desktop application: the controller on the Qt backend, with nearby sharing. The `tavrin`
// program hands over to it (exec) unless it is asked for the check report, so that the report
// never loads Qt.
#include "app/app_delegate.h"
#include "nearby/session_sharing.h"
#include "platform/qt/qt_desktop.h"

int main(int argc, char** argv) {
  return tavrin::runDesktopApplication(
      argc, argv, [](tavrin::Platform& platform) { return tavrin::AppDelegate::create(platform); },
      [](const std::string& supportFolder) { return tavrin::sessionSharing(supportFolder); });
}
