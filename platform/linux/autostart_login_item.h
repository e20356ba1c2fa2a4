// Start at login through an XDG autostart entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavrin {

class AutostartLoginItem : public LoginItem {
 public:
  // `entryPath`: where the entry lives (…/autostart/tavrin.desktop); `program`: the absolute
  // path of the program to start.
  AutostartLoginItem(std::string entryPath, std::string program);

  // Enabled when the entry exists, is neither hidden nor disabled for GNOME, and would start
  // this program (an entry left by another install starts another one).
  bool isEnabled() override;
  Status registerLoginItem() override;
  // An entry of Tavrin's whose program no longer exists (another install path, since moved or
  // removed) is pointed at this program; true when it was rewritten. Any other entry, and one
  // that is turned off, stays as it is.
  bool adoptIfStale();
  Status unregisterLoginItem() override;

 private:
  std::string entryPath_;
  std::string program_;
};

// The Exec value that runs `program` with no arguments: quoted when the Desktop Entry rules
// ask for it, with the string escapes of the format applied.
std::string desktopEntryExec(const std::string& program);

// Whether an entry's text starts `program` at login: not when hidden, disabled for GNOME, or
// starting another program.
bool autostartEnabledByText(std::string_view text, const std::string& program);

// The program that an Exec value (string escapes already decoded) starts: its first
// argument, unquoted by the Desktop Entry rules; nothing when malformed.
std::optional<std::string> programOfExec(std::string_view exec);

// The entry's full text.
std::string autostartEntryText(const std::string& program, const std::string& icon);

}  // namespace tavrin
