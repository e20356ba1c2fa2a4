#include "platform/qt/display_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>

namespace tavrin {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool waylandAnswers(const std::string& display) {
  std::string path = display;
  if (path.empty()) return false;
  if (path[0] != '/') {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

bool xAnswers(const std::string& display) {
  if (display.empty()) return false;
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XCloseDisplay(connection);
  return true;
}

int displayLost(Display*) {
  std::fputs("tavrin: lost the connection to the X display\n", stderr);
  std::_Exit(1);
}

}  // namespace

std::optional<std::string> unreachableDisplay() {
  const std::string platform = variable("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
    return std::nullopt;  // a platform of Qt's own, such as offscreen
  }
  const std::string x = variable("DISPLAY");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  if (x.empty() && wayland.empty()) {
    return "tavrin: no desktop session to run in (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  if (waylandAnswers(wayland) || xAnswers(x)) return std::nullopt;
  std::string line = "tavrin: cannot connect to the display";
  if (!x.empty()) line += " (DISPLAY=" + x + ")";
  if (!wayland.empty()) line += " (WAYLAND_DISPLAY=" + wayland + ")";
  return line;
}

void exitCleanlyWhenTheDisplayGoes() {
  XSetIOErrorHandler(displayLost);
}

}  // namespace tavrin
