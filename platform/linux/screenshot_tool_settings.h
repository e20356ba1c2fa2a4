// Readers for the settings files of Linux screenshot tools: each takes the file's text and
// gives the folder the tool saves in, when the text says so.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

// KDE Spectacle's spectaclerc. Newer versions keep `[ImageSave] imageSaveLocation` (a URL
// or path; with the "[$e]" flag, environment variables are expanded) and the name of their
// folder under Pictures as `translatedScreenshotsFolder`; version 22 keeps
// `[Save] defaultSaveLocation`. The first of these that gives a path wins.
std::optional<std::string> spectacleSaveFolder(std::string_view rc, const std::string& pictures,
                                               const VariableLookup& variable);

// `parent`/`name` when `name` is one folder's name (UTF-8, no separator, not "." or "..");
// nothing otherwise. Tools keep translated folder names such as "Bildschirmfotos".
std::optional<std::string> namedSubfolder(const std::string& parent, const std::string& name);

// Flameshot's flameshot.ini (Qt's ini format): `[General] savePath`.
std::optional<std::string> flameshotSaveFolder(std::string_view ini);

// Xfce's screenshooter settings: `screenshot_dir`, a file URL.
std::optional<std::string> xfceScreenshooterFolder(std::string_view rc);

// The major version of the newest release in an AppStream metainfo text, e.g. 22 for
// `<release version="22.12.3" …>`.
std::optional<int> newestReleaseMajorVersion(std::string_view metainfo);

// "$NAME" and "${NAME}" replaced by the variable's value (empty when unset) and "$$" by "$",
// as KDE's settings do for an entry flagged "[$e]". A shell command ("$(…)") is never run:
// such a value gives nothing.
std::optional<std::string> expandVariables(std::string_view value, const VariableLookup& variable);

// A value of Qt's ini format decoded: surrounding double quotes removed, backslash escapes
// (including "\xHHHH" code points) resolved.
std::string qtIniString(std::string_view raw);

}  // namespace tavrin
