// The display server the desktop session names: reachable before Qt starts, and a clear word
// when it goes away (Qt aborts, and Xlib prints its own fatal text, otherwise).
#pragma once

#include <optional>
#include <string>

namespace tavrin {

// Nothing when the X display (DISPLAY) or the Wayland compositor (WAYLAND_DISPLAY) that
// the environment names answers; otherwise the line to print.
std::optional<std::string> unreachableDisplay();

// From now on, a lost connection to the X display ends the program with one line on standard
// error and exit status 1.
void exitCleanlyWhenTheDisplayGoes();

}  // namespace tavrin
