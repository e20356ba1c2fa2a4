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
  std::string picturesDirectory;
  Translator translate;
};

// The folder where the desktop's screenshot tool saves. First the tool of the desktop the
// user runs (KDE: Spectacle's settings, else its default for the installed version; GNOME:
// GNOME Shell's translated folder under Pictures; Xfce: the screenshooter's setting), then
// the settings of the other common tools (Spectacle, Flameshot, Xfce's screenshooter), then
// Pictures/<the translated "Screenshots"> or Pictures/Screenshots when it exists.
std::optional<std::string> screenshotToolFolder(const ScreenshotToolContext& context);

// Fixed parts of the names that the desktop's screenshot tool gives its files in the user's
// language ("Bildschirmfoto vom" for GNOME in German), when they differ from the English.
std::vector<std::string> screenshotToolNameParts(const ScreenshotToolContext& context);

}  // namespace tavrin
