// The desktop application: the controller on the Qt backend. The `tavrin` program hands over
// to it (exec) unless it is asked for the check report, so that the report never loads Qt.
#include "app/app_delegate.h"
#include "platform/desktop.h"

int main(int argc, char** argv) {
  return tavrin::runDesktopApplication(
      argc, argv, [](tavrin::Platform& platform) { return tavrin::AppDelegate::create(platform); });
}
