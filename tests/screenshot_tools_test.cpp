// Where the screenshot tools of each desktop save, on fixture homes.
#include "platform/linux/screenshot_tools.h"

#include <gtest/gtest.h>

#include <map>

#include "core/screenshot_scan.h"
#include "platform/linux/linux_system_services.h"
#include "platform/linux/screenshot_tool_settings.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::TempHome;

// Stands in for a German catalogue, so that these cases do not depend on the machine's.
std::string german(const char* domain, const char* message) {
  // The key pairs the domain with the message, since two tools can share a message: "Screenshots"
  // is listed for both gnome-shell and spectacle.
  const std::map<std::pair<std::string, std::string>, std::string> catalogue = {
      {{"gnome-shell", "Screenshots"}, "Bildschirmfotos"},
      {{"gnome-shell", "Screenshot from %s"}, "Bildschirmfoto vom %s"},
      {{"spectacle", "Screenshots"}, "Bildschirmfotos"}};
  const auto it = catalogue.find({domain, message});
  // An unknown message comes back unchanged, as gettext does, so callers cannot tell it from one
  // whose translation is the same.
  return it == catalogue.end() ? message : it->second;
}

std::string english(const char*, const char* message) {
  return message;
}

// One row of the table: a desktop, the files and folders of its home, and the location the
// services should report.
struct Case {
  const char* name;
  const char* desktop;  // XDG_CURRENT_DESKTOP
  // Maps a path relative to the home to its content, in which /HOME/ stands for the real home.
  std::map<std::string, std::string> files;
  // Folders to create empty. Some rules look at whether a folder exists, so a row without one can
  // test its absence.
  std::vector<std::string> folders;
  const char* expected;  // relative to the home, "~" for the home; "" for no location
  // English by default, so only rows about translation name a translator.
  Translator translate = english;
};

// Lies under the share folder that servicesFor lists in XDG_DATA_DIRS, which is how a row makes
// Spectacle count as installed.
const char* const kSpectacle22 = "share/metainfo/org.kde.spectacle.appdata.xml";
// The major version picks Spectacle's default folder: with 22 the rows expect Pictures itself,
// with 24 a screenshots folder inside it.
const std::string kRelease22 =
    "<component><releases><release version=\"22.12.3\" date=\"x\"/>"
    "<release version=\"22.12.2\"/></releases></component>";
// Single quotes and a missing closing component tag: the version must be found without strict XML
// parsing.
const std::string kRelease24 = "<component><releases><release version='24.02.1'/></releases>";
const std::string kGermanDirs = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
const std::string kEnglishDirs = "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
// These desktop entries mark a tool as installed. With no settings file beside them, the tool
// counts as untouched and its default folder applies.
const char* const kFlameshot = "share/applications/org.flameshot.Flameshot.desktop";
const char* const kScreenshooter = "share/applications/xfce4-screenshooter.desktop";

// The rows together fix an order of rules. A location set in the desktop's own tool wins, then one
// set in another tool, then the default of an installed but untouched tool, and last an existing
// Pictures/Screenshots folder. GNOME's own folder counts even before it exists. Among untouched
// tools, one whose folder is there goes first: Spectacle 22 would use a missing Pictures, so
// Flameshot's home folder wins. If no folder is there, the first tool does.
std::vector<Case> cases() {
  // Text after a hex escape is easy to misread in these rows. In the Flameshot row the file holds
  // \xfc\x65e5, two Qt escapes for the characters U+00FC and U+65E5, and the quotes around the
  // value keep its comma from splitting it.
  return {
      // KDE: Spectacle's settings in each form, then its default for the installed version.
      {"spectacle 24 location with $HOME",
       "KDE",
       {{".config/spectaclerc",
         "[ImageSave]\nimageSaveLocation[$e]=file://$HOME/My%20Shots/\n"
         "translatedScreenshotsFolder=Screenshots\n"}},
       {},
       "My Shots"},
      {"spectacle 24 location as ${HOME}",
       "KDE",
       {{".config/spectaclerc", "[ImageSave]\nimageSaveLocation[$e]=${HOME}/Shots\n"}},
       {},
       "Shots"},
      {"spectacle 24 translated folder only",
       "KDE",
       {{".config/spectaclerc", "[ImageSave]\ntranslatedScreenshotsFolder=Bildschirmfotos\n"},
        {".config/user-dirs.dirs", kGermanDirs}},
       {},
       "Bilder/Bildschirmfotos"},
      {"spectacle 22 save location",
       "KDE",
       {{".config/spectaclerc",
         "[General]\nx=1\n[Save]\ndefaultSaveLocation=file:///HOME/Shots22/\n"}},
       {},
       "Shots22"},
      {"spectacle 22 without settings saves in Pictures",
       "KDE",
       {{kSpectacle22, kRelease22}},
       {},
       "Pictures"},
      {"spectacle 24 without settings, in German",
       "KDE",
       {{kSpectacle22, kRelease24}, {".config/user-dirs.dirs", kGermanDirs}},
       {},
       "Bilder/Bildschirmfotos",
       german},
      {"KDE without Spectacle falls back to Pictures/Screenshots",
       "KDE",
       {},
       {"Pictures/Screenshots"},
       "Pictures/Screenshots"},
      {"KDE without anything", "KDE", {}, {}, ""},
      // GNOME: its translated folder under GLib's Pictures (the home without user-dirs.dirs),
      // whether or not it exists yet.
      {"GNOME in English",
       "ubuntu:GNOME",
       {{".config/user-dirs.dirs", kEnglishDirs}},
       {},
       "Pictures/Screenshots"},
      {"GNOME without user-dirs.dirs", "GNOME", {}, {"Pictures"}, "Screenshots"},
      {"GNOME in German without the folder",
       "GNOME",
       {{".config/user-dirs.dirs", kGermanDirs}},
       {},
       "Bilder/Bildschirmfotos",
       german},
      {"GNOME in German with the folder",
       "GNOME",
       {{".config/user-dirs.dirs", kGermanDirs}},
       {"Bilder/Bildschirmfotos"},
       "Bilder/Bildschirmfotos",
       german},
      // Xfce's screenshooter and Flameshot.
      {"Xfce",
       "XFCE",
       {{".config/xfce4/xfce4-screenshooter",
         "app=none\nscreenshot_dir=file:///HOME/Xfce%20Shots\n"}},
       {},
       "Xfce Shots"},
      {"Flameshot on another desktop",
       "LXQt",
       {{".config/flameshot/flameshot.ini",
         "[General]\nsavePath=\"/HOME/Fl\\xfc\\x65e5, 1\"\nuiColor=#fff\n"}},
       {},
       "Fl\u00fc\u65e5, 1"},
      // Installed tools that have written no settings yet: where they save by default.
      {"Xfce's screenshooter untouched, without user-dirs.dirs (GLib's rule)",
       "XFCE",
       {{kScreenshooter, "[Desktop Entry]\n"}},
       {"Pictures"},
       "~"},
      {"Xfce's screenshooter untouched, with user-dirs.dirs",
       "XFCE",
       {{kScreenshooter, "[Desktop Entry]\n"}, {".config/user-dirs.dirs", kGermanDirs}},
       {},
       "Bilder"},
      {"Flameshot untouched, with Pictures (Qt's rule)",
       "XFCE",
       {{kFlameshot, "[Desktop Entry]\n"}},
       {"Pictures"},
       "Pictures"},
      {"Flameshot untouched, without Pictures",
       "XFCE",
       {{kFlameshot, "[Desktop Entry]\n"}},
       {},
       "~"},
      {"Flameshot untouched on KDE without Spectacle",
       "KDE",
       {{kFlameshot, "[Desktop Entry]\n"}},
       {"Pictures/Screenshots"},
       "Pictures"},
      {"of two untouched tools, the one whose folder is there",
       "LXQt",
       {{kSpectacle22, kRelease22}, {kFlameshot, "[Desktop Entry]\n"}},
       {},
       "~"},
      {"of two untouched tools whose folders are both missing, the first",
       "LXQt",
       {{kSpectacle22, kRelease24},
        {kScreenshooter, "[Desktop Entry]\n"},
        {".config/user-dirs.dirs", kGermanDirs}},
       {},
       "Bilder/Screenshots"},
      {"another tool's settings come before the desktop's untouched tool",
       "XFCE",
       {{kScreenshooter, "[Desktop Entry]\n"},
        {".config/flameshot/flameshot.ini", "[General]\nsavePath=/HOME/Flame\n"}},
       {},
       "Flame"},
      {"another tool's settings come before an untouched tool",
       "XFCE",
       {{kFlameshot, "[Desktop Entry]\n"},
        {".config/spectaclerc", "[ImageSave]\nimageSaveLocation=/HOME/SpectacleShots\n"}},
       {},
       "SpectacleShots"},
      // Two tools' settings: the desktop's own wins, else Spectacle, Flameshot, Xfce in turn.
      {"KDE with Flameshot too",
       "KDE",
       {{".config/flameshot/flameshot.ini", "[General]\nsavePath=/HOME/Flame\n"},
        {".config/spectaclerc", "[ImageSave]\nimageSaveLocation=/HOME/SpectacleShots\n"}},
       {},
       "SpectacleShots"},
      {"Xfce with Flameshot too",
       "XFCE",
       {{".config/flameshot/flameshot.ini", "[General]\nsavePath=/HOME/Flame\n"},
        {".config/xfce4/xfce4-screenshooter", "screenshot_dir=file:///HOME/Xfce\n"}},
       {},
       "Xfce"},
      {"Xfce without its setting uses Flameshot's",
       "XFCE",
       {{".config/flameshot/flameshot.ini", "[General]\nsavePath=/HOME/Flame\n"}},
       {},
       "Flame"},
      {"no desktop: Spectacle before Flameshot",
       "",
       {{".config/flameshot/flameshot.ini", "[General]\nsavePath=/HOME/Flame\n"},
        {".config/spectaclerc", "[ImageSave]\nimageSaveLocation=file:///HOME/SpectacleShots\n"}},
       {},
       "SpectacleShots"},
      // Broken settings give way to the next rule.
      {"broken settings",
       "KDE",
       {{".config/spectaclerc",
         "\xef\xbb\xbf[ImageSave]\nimageSaveLocation[$e]=$(touch /tmp/x)\n"
         "translatedScreenshotsFolder=../..\n[Save]\n"
         "defaultSaveLocation=https://example.com/\n"},
        {".config/flameshot/flameshot.ini", "[General]\nsavePath=relative/path\n"},
        {".config/xfce4/xfce4-screenshooter", "screenshot_dir=\n"}},
       {"Pictures/Screenshots"},
       "Pictures/Screenshots"},
      {"unreadable settings", "XFCE", {}, {".config/xfce4/xfce4-screenshooter"}, ""},
      {"generic fallback in the user's language",
       "MATE",
       {},
       {"Pictures/Bildschirmfotos", "Pictures/Screenshots"},
       "Pictures/Bildschirmfotos",
       german},
  };
}

std::string withHome(std::string text, const std::string& home) {
  // Five characters are replaced out of the six found, which keeps the slash after HOME. Each
  // search starts again at the front, so the home's own path must not contain /HOME/ or the loop
  // would not end.
  for (size_t at; (at = text.find("/HOME/")) != std::string::npos;) text.replace(at, 5, home);
  return text;
}

// Builds the services on a closed environment of three variables, so nothing set on the machine
// running the tests can change a result.
LinuxSystemServices servicesFor(const TempHome& home, const std::string& desktop,
                                Translator translate) {
  // The first data directory is not created by the tests, so a lookup has to go on past it to
  // reach share.
  std::map<std::string, std::string> environment = {
      {"HOME", home.root()},
      {"XDG_CURRENT_DESKTOP", desktop},
      {"XDG_DATA_DIRS", home.path("none") + ":" + home.path("share")}};
  // The map is captured by value because the returned services outlive this function's local
  // variables.
  return LinuxSystemServices(
      [environment](const std::string& name) -> std::optional<std::string> {
        const auto it = environment.find(name);
        // An unlisted variable is unset, which differs from empty: the row with no desktop sets
        // XDG_CURRENT_DESKTOP to an empty string.
        if (it == environment.end()) return std::nullopt;
        return it->second;
      },
      std::move(translate));
}

// Every row gets a fresh home, so no file of one case can reach the next. The row's name is
// printed on failure, as all rows share these few checks.
TEST(ScreenshotTools, EachDesktopFindsWhereItsToolSaves) {
  for (const auto& c : cases()) {
    TempHome home;
    // The settings can only be completed here, once the temporary home has a path.
    for (const auto& [path, content] : c.files) home.write(path, withHome(content, home.root()));
    for (const auto& folder : c.folders) home.mkdir(folder);
    const auto services = servicesFor(home, c.desktop, c.translate);
    const auto location = services.systemScreenshotLocation();
    // An empty expectation means that no location may be reported at all, which differs from "~",
    // the home itself.
    if (*c.expected == '\0') {
      EXPECT_FALSE(location) << c.name << ": " << location.value_or("");
    } else {
      const std::string want = std::string(c.expected) == "~" ? home.root() : home.path(c.expected);
      // Comparing the optional directly makes a missing location an ordinary failure instead of a
      // read of an empty value.
      EXPECT_EQ(location, want) << c.name;
    }
  }
}

TEST(ScreenshotTools, TheDesktopAcceptsTheToolsNamesInTheUsersLanguage) {
  TempHome home;
  // The variable hides the function of the same name even in its own initializer, hence the
  // qualified tavrin::german.
  const auto german = servicesFor(home, "MATE", tavrin::german).screenshotNameParts();
  // The translated pattern is "Bildschirmfoto vom %s". The part before the placeholder is kept,
  // without its trailing space.
  ASSERT_EQ(german, std::vector<std::string>{"Bildschirmfoto vom"});
  EXPECT_TRUE(looksLikeScreenshotName("BILDSCHIRMFOTO VOM 2026-01-01 10-00-00.png", german));
  // Sharing only the start of the part is not enough; the whole of it has to be in the name.
  EXPECT_FALSE(looksLikeScreenshotName("Bildschirm.png", german));
  // In English the pattern gives no extra part. KDE gives none even in German.
  EXPECT_TRUE(servicesFor(home, "GNOME", english).screenshotNameParts().empty());
  EXPECT_TRUE(servicesFor(home, "KDE", tavrin::german).screenshotNameParts().empty());
}

TEST(ScreenshotToolSettings, VariablesExpandWithoutRunningCommands) {
  // Knows HOME alone, so any other name in the cases below is an unset variable.
  const VariableLookup variable = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return "/h";
    return std::nullopt;
  };
  // Traced through: $HOME and ${HOME} each give /h, $$ gives one dollar sign, $UNSET gives
  // nothing, and a dollar sign at the very end stays as it is.
  EXPECT_EQ(expandVariables("$HOME/a${HOME}b$$c$UNSET/d$", variable), "/h/a/hb$c/d$");
  // A command, or a brace left open, refuses the whole text; no partly expanded path comes back.
  EXPECT_FALSE(expandVariables("$(id)", variable));
  EXPECT_FALSE(expandVariables("${HOME", variable));
  EXPECT_FALSE(flameshotSaveFolder("[General]\nsavePath=/a\\x0/b"));  // a NUL names no folder
  // The length is given because the text holds a real NUL: 10 bytes for the section line, 9 for
  // the key and equals sign, 4 for the value. Without it the view would end after /a and look like
  // a good path.
  EXPECT_FALSE(flameshotSaveFolder(std::string_view("[General]\nsavePath=/a\0b", 23)));
  EXPECT_EQ(qtIniString("\"a\\\\b\\\"c\\x41\\xd800\""), "a\\b\"cA");
  // The first release listed counts as the newest, so the answer is 9 although 30 is the larger
  // number.
  EXPECT_EQ(newestReleaseMajorVersion("<release version=\"9.1\"/><release version=\"30\">"), 9);
  EXPECT_FALSE(newestReleaseMajorVersion("<release date=\"x\"/>"));
  EXPECT_FALSE(newestReleaseMajorVersion("<release version=x>"));
  // The digits are there but the closing quote is not, so a file cut short gives no version
  // instead of a possibly shortened one.
  EXPECT_FALSE(newestReleaseMajorVersion("<release date=\"x\" version=\"24"));
}

}  // namespace
}  // namespace tavrin
