#include "platform/qt/x11_compositing.h"

// Qt's headers must come before Xlib's macros.
#include <QGuiApplication>
#include <string>

#include <X11/Xlib.h>

namespace tavrin {

bool compositorRunning() {
  const QString platform = QGuiApplication::platformName();
  if (platform == "wayland") return true;  // a Wayland compositor always composites
  if (platform != "xcb") return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom atom = XInternAtom(display, selection.c_str(), False);
  const bool running = XGetSelectionOwner(display, atom) != None;
  XCloseDisplay(display);
  return running;
}

}  // namespace tavrin
