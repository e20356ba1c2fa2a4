#include "platform/linux/screenshot_tools.h"

#include <sys/stat.h>

#include <string_view>

#include "core/file_io.h"
#include "core/paths.h"
#include "core/unicode_text.h"
#include "platform/linux/desktop_session.h"

namespace tavrin {
namespace {

constexpr const char* kGnomeShellDomain = "gnome-shell";
constexpr const char* kSpectacleDomain = "spectacle";

// The desktop whose screenshot tool comes first.
Desktop currentDesktop(const ScreenshotToolContext& context) {
  return desktopNamed(context.variable("XDG_CURRENT_DESKTOP"));
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> picturesSubfolder(const ScreenshotToolContext& context,
                                             const std::string& name) {
  return namedSubfolder(context.picturesDirectory, name);
}

std::optional<std::string> readConfig(const ScreenshotToolContext& context, const char* relative) {
  return readWholeFile(joinPath(context.configDirectory, relative));
}

std::optional<std::string> spectacleSetting(const ScreenshotToolContext& context) {
  const auto rc = readConfig(context, "spectaclerc");
  return rc ? spectacleSaveFolder(*rc, context.picturesDirectory, context.variable) : std::nullopt;
}

std::optional<std::string> flameshotSetting(const ScreenshotToolContext& context) {
  const auto ini = readConfig(context, "flameshot/flameshot.ini");
  return ini ? flameshotSaveFolder(*ini) : std::nullopt;
}

std::optional<std::string> xfceSetting(const ScreenshotToolContext& context) {
  const auto rc = readConfig(context, "xfce4/xfce4-screenshooter");
  return rc ? xfceScreenshooterFolder(*rc) : std::nullopt;
}

// The path of a file installed under one of the data folders (XDG_DATA_DIRS); nothing when
// none has it.
std::optional<std::string> installedFile(const ScreenshotToolContext& context,
                                         const std::string& relative) {
  std::string_view dirs = "/usr/local/share:/usr/share";
  const auto value = context.variable("XDG_DATA_DIRS");
  if (value && !value->empty()) dirs = *value;
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    struct stat info {};
    if (!dir.empty() && dir[0] == '/' && ::stat((dir + "/" + relative).c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      return dir + "/" + relative;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// GLib's Pictures folder (the home folder without one), where GNOME Shell and Xfce's
// screenshooter save.
std::string glibPictures(const ScreenshotToolContext& context) {
  return context.userDirsPictures.value_or(context.homeDirectory);
}

// Spectacle without settings: version 24 and later save in Pictures/<their "Screenshots">,
// earlier ones in Pictures itself. (The installed version is in its AppStream metainfo.)
std::optional<std::string> spectacleDefault(const ScreenshotToolContext& context) {
  const auto path = installedFile(context, "metainfo/org.kde.spectacle.appdata.xml");
  const auto metainfo = path ? readWholeFile(*path) : std::nullopt;
  const auto version = metainfo ? newestReleaseMajorVersion(*metainfo) : std::nullopt;
  if (!version) return std::nullopt;
  if (*version < 24) return context.picturesDirectory;
  return picturesSubfolder(context, context.translate(kSpectacleDomain, "Screenshots"));
}

// Flameshot without settings (12.1): Qt's Pictures folder when it is there, else the home.
std::optional<std::string> flameshotDefault(const ScreenshotToolContext& context) {
  if (!installedFile(context, "applications/org.flameshot.Flameshot.desktop")) return std::nullopt;
  return isDirectory(context.picturesDirectory) ? context.picturesDirectory : context.homeDirectory;
}

// Xfce's screenshooter without settings (1.10): GLib's Pictures folder.
std::optional<std::string> xfceDefault(const ScreenshotToolContext& context) {
  if (!installedFile(context, "applications/xfce4-screenshooter.desktop")) return std::nullopt;
  return glibPictures(context);
}

std::optional<std::string> gnomeShellFolder(const ScreenshotToolContext& context) {
  return namedSubfolder(glibPictures(context), context.translate(kGnomeShellDomain, "Screenshots"));
}

using Rule = std::optional<std::string> (*)(const ScreenshotToolContext&);

}  // namespace

std::optional<std::string> screenshotToolFolder(const ScreenshotToolContext& context) {
  const Desktop desktop = currentDesktop(context);
  if (desktop == Desktop::gnome) return gnomeShellFolder(context);
  struct Tool {
    std::optional<Desktop> of;  // the desktop whose tool it is; Flameshot is no desktop's
    Rule setting, fallback;     // its settings; where it saves, installed, before it has any
  };
  const Tool tools[] = {{Desktop::kde, spectacleSetting, spectacleDefault},
                        {std::nullopt, flameshotSetting, flameshotDefault},
                        {Desktop::xfce, xfceSetting, xfceDefault}};
  // Settings a tool wrote say where the user saves: the desktop's tool's first, then the
  // others'.
  for (const bool own : {true, false}) {
    for (const Tool& tool : tools) {
      if ((tool.of == desktop) != own) continue;
      if (auto folder = tool.setting(context)) return folder;
    }
  }
  // Else where an installed tool saves before it has settings: the desktop's own, else the
  // first other one whose folder is there (several may be installed, none used yet), else the
  // first.
  for (const Tool& tool : tools) {
    if (tool.of != desktop) continue;
    if (auto folder = tool.fallback(context)) return folder;
  }
  std::optional<std::string> first;
  for (const Tool& tool : tools) {
    if (tool.of == desktop) continue;
    auto folder = tool.fallback(context);
    if (!folder) continue;
    if (isDirectory(*folder)) return folder;
    if (!first) first = std::move(folder);
  }
  if (first) return first;
  const char* domain = desktop == Desktop::kde ? kSpectacleDomain : kGnomeShellDomain;
  const auto translated = picturesSubfolder(context, context.translate(domain, "Screenshots"));
  if (translated && isDirectory(*translated)) return translated;
  const std::string english = joinPath(context.picturesDirectory, "Screenshots");
  if (isDirectory(english)) return english;
  return std::nullopt;
}

std::vector<std::string> screenshotToolNameParts(const ScreenshotToolContext& context) {
  // KDE's and Xfce's tools name their files in English.
  const Desktop desktop = currentDesktop(context);
  if (desktop == Desktop::kde || desktop == Desktop::xfce) return {};
  const std::string format = context.translate(kGnomeShellDomain, "Screenshot from %s");
  if (format == "Screenshot from %s" || !isValidUtf8(format)) return {};
  // The longest fixed part around the date, e.g. "Bildschirmfoto vom" of "Bildschirmfoto vom %s".
  std::string longest;
  std::string_view rest = format;
  while (true) {
    const auto placeholder = rest.find("%s");
    const std::string part = trimWhitespace(rest.substr(0, placeholder));
    if (part.size() > longest.size()) longest = part;
    if (placeholder == std::string_view::npos) break;
    rest.remove_prefix(placeholder + 2);
  }
  if (longest.empty()) return {};
  return {longest};
}

}  // namespace tavrin
