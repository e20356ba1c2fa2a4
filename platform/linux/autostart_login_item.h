// Start at login through an XDG autostart entry.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavrin {

class AutostartLoginItem : public LoginItem {
 public:
  // `entryPath`: where the entry lives (…/autostart/tavrin.desktop); `program`: the absolute
  // path of the program to start.
  AutostartLoginItem(std::string entryPath, std::string program);

  // Enabled when the entry exists and is neither hidden nor disabled for GNOME.
  int status() override;
  std::optional<PlatformError> registerLoginItem() override;
  std::optional<PlatformError> unregisterLoginItem() override;

 private:
  std::string entryPath_;
  std::string program_;
};

// The Exec value that runs `program` with no arguments: quoted when the Desktop Entry rules
// ask for it, with the string escapes of the format applied.
std::string desktopEntryExec(const std::string& program);

// The status an entry's text stands for: enabled unless hidden or disabled for GNOME.
int autostartStatusFromText(std::string_view text);

// The entry's full text.
std::string autostartEntryText(const std::string& program, const std::string& icon);

}  // namespace tavrin
