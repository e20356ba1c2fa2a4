#include "platform/qt/x11_compositing.h"

// Qt's headers must come before Xlib's macros.
#include <string>

#include "platform/qt/current_session.h"

#include <X11/Xlib.h>

namespace tavrin {

bool compositorRunning() {
  if (currentSession().onWayland()) return true;  // a Wayland compositor always composites
  if (!currentSession().onX11()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom atom = XInternAtom(display, selection.c_str(), False);
  const bool running = XGetSelectionOwner(display, atom) != None;
  XCloseDisplay(display);
  return running;
}

}  // namespace tavrin
