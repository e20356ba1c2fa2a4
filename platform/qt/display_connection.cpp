#include "platform/qt/display_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tavrin {
namespace {

// A server that resets takes well under a second, also on a loaded machine; one that still
// refuses after this is reported.
constexpr auto kResetAllowance = std::chrono::seconds(10);
constexpr auto kRetryPause = std::chrono::milliseconds(50);

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool connects(const char* path, std::size_t length) {
  sockaddr_un address{};
  if (length >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, length);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length)) == 0;
  ::close(fd);
  return connected;
}

bool waylandAnswers(const std::string& display) {
  std::string path = display;
  if (path.empty()) return false;
  if (path[0] != '/') {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + path;
  }
  return connects(path.c_str(), path.size() + 1);
}

// Whether something listens on a local X display's socket (":0", ":0.1", "unix:0"), in the
// abstract namespace or in /tmp/.X11-unix, as Xlib itself tries them. A display elsewhere
// (host:0) is not waited for.
bool localServerListens(const std::string& display) {
  std::string rest;
  if (display.rfind(':', 0) == 0) {
    rest = display.substr(1);
  } else if (display.rfind("unix:", 0) == 0) {
    rest = display.substr(5);
  } else {
    return false;
  }
  const std::string number = rest.substr(0, rest.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string path = "/tmp/.X11-unix/X" + number;
  const std::string abstract = std::string(1, '\0') + path;
  return connects(abstract.data(), abstract.size()) || connects(path.c_str(), path.size() + 1);
}

// A connection whose first round trip was answered. A server that has decided to reset still
// answers the setups it reads in that turn of its loop, then closes every client: a request
// sent after the setup's answer is read in a later turn, which such a server never takes.
xcb_connection_t* connectionThatStays(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    if (auto* focus =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)) {
      std::free(focus);
      return connection;
    }
  }
  xcb_disconnect(connection);
  return nullptr;
}

xcb_connection_t* connectToX(const std::string& display) {
  if (display.empty()) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kResetAllowance;
  for (;;) {
    if (xcb_connection_t* connection = connectionThatStays(display)) return connection;
    // Refused while a server listens: it is resetting, or too busy to answer at once.
    if (!localServerListens(display) || std::chrono::steady_clock::now() >= deadline) {
      return nullptr;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

int displayLost(Display*) {
  std::fputs("tavrin: lost the connection to the X display\n", stderr);
  std::_Exit(1);
}

}  // namespace

SessionDisplay::SessionDisplay() {
  const std::string platform = variable("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
    return;  // a platform of Qt's own, such as offscreen
  }
  const std::string x = variable("DISPLAY");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  if (x.empty() && wayland.empty()) {
    problem_ = "tavrin: no desktop session to run in (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return;
  }
  if (waylandAnswers(wayland)) return;
  held_ = connectToX(x);
  if (!held_) problem_ = unreachableDisplayLine();
}

SessionDisplay::~SessionDisplay() {
  if (held_) xcb_disconnect(held_);
}

std::string unreachableDisplayLine() {
  std::string line = "tavrin: cannot connect to the display";
  const std::string x = variable("DISPLAY");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  if (!x.empty()) line += " (DISPLAY=" + x + ")";
  if (!wayland.empty()) line += " (WAYLAND_DISPLAY=" + wayland + ")";
  return line;
}

void exitCleanlyWhenTheDisplayGoes() {
  XSetIOErrorHandler(displayLost);
}

}  // namespace tavrin
