// The overlay as an ordinary window, as Tavrin shows it where the compositor has no layer shell
// (GNOME): it must take neither a click nor a key. Shows it until killed; prints "shown".
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "platform/qt/qt_overlay.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const tavrin::ModeOverlay mode{"Batch mode: click the icon to send all",
                                 17,
                                 tavrin::Color{0.39, 0.40, 0.95, 0.94},
                                 16,
                                 56,
                                 28,
                                 300};
  tavrin::OverlayWidget overlay(mode);
  overlay.show();
  QTimer::singleShot(500, [] {
    std::printf("shown\n");
    std::fflush(stdout);
  });
  return app.exec();
}
