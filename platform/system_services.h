// The operating system's locations and time, as the core sees them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // The user's home directory.
  virtual std::string homeDirectory() const = 0;
  // Why the home directory cannot be used (it is not an absolute path to a folder), in a
  // sentence for the user; nothing when it can.
  virtual std::optional<std::string> homeProblem() const = 0;
  // The home directory of the named user, when the user is known.
  virtual std::optional<std::string> homeDirectoryOfUser(const std::string& user) const = 0;
  // The user's folder for application data (where the support directory lives).
  virtual std::string applicationSupportDirectory() const = 0;
  // The user's Desktop folder.
  virtual std::string desktopDirectory() const = 0;
  // Where the desktop's own screenshot tool saves, when it says so.
  virtual std::optional<std::string> systemScreenshotLocation() const = 0;
  // Fixed parts of the names that the desktop's screenshot tool gives its files in the user's
  // language, beyond the English ones; they mark screenshots among other files.
  virtual std::vector<std::string> screenshotNameParts() const = 0;
  // The folders whose files decide where the screenshot tools save (their settings), so that
  // a change there can be noticed.
  virtual std::vector<std::string> screenshotSettingsFolders() const = 0;
  // The process's current directory, for relative paths.
  virtual std::string currentDirectory() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC, with fraction.
  virtual double now() const = 0;
};

}  // namespace tavrin
