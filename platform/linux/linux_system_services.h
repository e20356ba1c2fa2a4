// Locations on a Linux desktop: XDG base and user directories, the password database, and
// the screenshot tools' own settings.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/linux/gettext_catalog.h"
#include "platform/linux/screenshot_tools.h"
#include "platform/system_services.h"

namespace tavrin {

class LinuxSystemServices : public SystemServices {
 public:
  using Environment = std::function<std::optional<std::string>(const std::string& name)>;

  // The process environment.
  LinuxSystemServices();
  // A given environment, so that tests can point every location at a fixture home.
  explicit LinuxSystemServices(Environment environment, Translator translate = systemTranslation);

  std::string homeDirectory() const override;
  std::optional<std::string> homeProblem() const override;
  std::optional<std::string> homeDirectoryOfUser(const std::string& user) const override;
  std::string applicationSupportDirectory() const override;
  std::string desktopDirectory() const override;
  std::optional<std::string> systemScreenshotLocation() const override;
  std::vector<std::string> screenshotNameParts() const override;
  std::vector<std::string> screenshotSettingsFolders() const override;
  std::string currentDirectory() const override;

  std::string configDirectory() const;

 private:
  std::optional<std::string> userDir(const char* key) const;
  std::optional<std::string> absoluteVariable(const char* name) const;
  ScreenshotToolContext screenshotToolContext() const;

  Environment environment_;
  Translator translate_;
};

// The running program's absolute path.
std::string runningProgramPath();

class SystemClock : public Clock {
 public:
  double now() const override;
};

}  // namespace tavrin
