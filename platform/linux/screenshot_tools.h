// Where the screenshot tools of Linux desktops save, and how they name their files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gettext_catalog.h"
#include "platform/linux/screenshot_tool_settings.h"

namespace tavrin {

struct ScreenshotToolContext {
  VariableLookup variable;  // the environment (XDG_CURRENT_DESKTOP, XDG_DATA_DIRS, HOME …)
  std::string configDirectory;
  // The Pictures folder as Qt's tools see it: user-dirs.dirs' XDG_PICTURES_DIR, else
  // ~/Pictures.
  std::string picturesDirectory;
  Translator translate;
  // As GLib's tools see it (GNOME Shell, Xfce's screenshooter): only user-dirs.dirs names one;
  // without it they save in the home folder.
  std::optional<std::string> userDirsPictures;
  std::string homeDirectory;
};

// The folder where the desktop's screenshot tool saves. On GNOME, GNOME Shell's translated
// folder under GLib's Pictures. Elsewhere the settings a tool wrote (the desktop's own tool
// first: Spectacle on KDE, the screenshooter on Xfce; then Spectacle, Flameshot, Xfce's
// screenshooter), else where an installed tool saves before it has settings (the desktop's
// own, else the first other one whose folder is there), else Pictures/<the translated
// "Screenshots"> or Pictures/Screenshots when it exists.
std::optional<std::string> screenshotToolFolder(const ScreenshotToolContext& context);

// Fixed parts of the names that the desktop's screenshot tool gives its files in the user's
// language ("Bildschirmfoto vom" for GNOME in German), when they differ from the English.
std::vector<std::string> screenshotToolNameParts(const ScreenshotToolContext& context);

}  // namespace tavrin
