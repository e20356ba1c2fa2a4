// The overlay as an ordinary window, as Tavrin shows it where the compositor has no layer shell
// (GNOME): it must take neither a click nor a key. Shows it until killed; prints "shown".
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "platform/qt/qt_overlay.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tavrin::OverlayLayout layout;
  layout.contentRect = {440, 300, 400, 56};
  layout.layerColor = {0.39, 0.40, 0.95, 0.94};
  layout.cornerRadius = 16;
  layout.label = {
      "Batch mode: click the icon to send all", 17, true, {1, 1, 1, 1}, true, {0, 17, 400, 22}};
  tavrin::OverlayWidget overlay(layout);
  overlay.show();
  QTimer::singleShot(500, [] {
    std::printf("shown\n");
    std::fflush(stdout);
  });
  return app.exec();
}
