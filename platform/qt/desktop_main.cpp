// The desktop application: the controller on the Qt backend, with nearby sharing from its
// module beside this program, loaded when a send begins. The `tavrin` program hands over to
// this one (exec) unless it is asked for the check report, so that the report never loads Qt.
#include <QCoreApplication>

#include "app/app_delegate.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/sharing_module.h"

int main(int argc, char** argv) {
  return tavrin::runDesktopApplication(
      argc, argv, [](tavrin::Platform& platform) { return tavrin::AppDelegate::create(platform); },
      [](const std::string& supportFolder) {
        const QString module = QCoreApplication::applicationDirPath() + "/tavrin-nearby.so";
        return std::make_unique<tavrin::SharingModule>(module.toStdString(), supportFolder);
      });
}
