// The display server the desktop session names: reachable before Qt starts, and a clear word
// when it goes away or cannot be reached (Qt aborts, and Xlib prints its own fatal text,
// otherwise).
#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace tavrin {

// A connection to the session's X display, made before Qt starts and held until Qt has its
// own. An X server with no client left resets (Xvfb and a bare `startx` server do): a
// connection made in that moment is closed under the client, and Qt aborts when its own is.
// Holding one that the server has answered after its setup keeps the server from resetting
// between this check and Qt's connection, and a server met mid-reset is waited for.
class SessionDisplay {
 public:
  SessionDisplay();
  ~SessionDisplay();
  SessionDisplay(const SessionDisplay&) = delete;
  SessionDisplay& operator=(const SessionDisplay&) = delete;

  // Nothing when the X display (DISPLAY) or the Wayland compositor (WAYLAND_DISPLAY) that
  // the environment names answers; otherwise the line to print.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  xcb_connection_t* held_ = nullptr;
  std::optional<std::string> problem_;
};

// The line that says which display could not be reached.
std::string unreachableDisplayLine();

// From now on, a lost connection to the X display ends the program with one line on standard
// error and exit status 1.
void exitCleanlyWhenTheDisplayGoes();

}  // namespace tavrin
