/*
 * Checks the login item that lives as a desktop entry file under a temporary home. The tests write
 * or change that file directly and then ask the item about it, so the expected answers hold only
 * if the item reads the file again on each call instead of remembering what it did last.
 * Registering, removing and adopting are checked by the file's text or its absence. The last test
 * needs no home: it takes the quoting of the Exec line alone, there and back.
 */
#include "platform/linux/autostart_login_item.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/linux/xdg_files.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::TempHome;

// The program's path holds a space on purpose: Exec then has to be quoted, while TryExec takes the
// same path bare.
TEST(AutostartLoginItem, RegisterWritesTheEntryAndEnabledFollowsIt) {
  TempHome home;
  const std::string entry = home.path(".config/autostart/tavrin.desktop");
  AutostartLoginItem item(entry, "/opt/My Apps/tavrin");
  EXPECT_FALSE(item.isEnabled());
  EXPECT_TRUE(item.registerLoginItem().ok());
  EXPECT_EQ(TempHome::read(entry),
            "[Desktop Entry]\nType=Application\nName=Tavrin\nExec=\"/opt/My Apps/tavrin\"\n"
            "TryExec=/opt/My Apps/tavrin\nIcon=tavrin\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // As the desktop reads it.
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
  EXPECT_TRUE(item.isEnabled());

  home.write(".config/autostart/tavrin.desktop", "[Desktop Entry]\nExec=x\nHidden=true\n");
  EXPECT_FALSE(item.isEnabled());
  home.write(".config/autostart/tavrin.desktop",
             "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_FALSE(item.isEnabled());
  // An entry edited by hand still counts: Hidden=false does not turn it off, the order of the keys
  // is free, and arguments after the quoted program are left out of the comparison.
  home.write(".config/autostart/tavrin.desktop",
             "[Desktop Entry]\nHidden=false\nExec=\"/opt/My Apps/tavrin\" --quiet %U\n");
  EXPECT_TRUE(item.isEnabled());

  // Unregistering removes the file instead of marking it Hidden, and a missing entry reads as
  // disabled.
  EXPECT_TRUE(item.unregisterLoginItem().ok());
  EXPECT_FALSE(TempHome::exists(entry));
  EXPECT_FALSE(item.isEnabled());
}

TEST(AutostartLoginItem, AnEntryThatStartsAnotherProgramIsNotOurs) {
  TempHome home;
  const std::string program = home.write("bin/tavrin", "");
  std::filesystem::create_symlink(program, home.path("bin/link"));
  const std::string entry = home.path(".config/autostart/tavrin.desktop");
  AutostartLoginItem item(entry, program);
  // An Exec line that is empty or has an unclosed quote names no program, so the answer is off
  // rather than an error.
  const struct {
    std::string exec;
    bool enabled;
  } cases[] = {
      {"/usr/local/old-install/tavrin", false},  // left by another install
      {"", false},
      {"\"" + program + " --unclosed", false},
      {program + " %U", true},
      {home.path("bin/link"), true},  // the same file by another name
  };
  for (const auto& c : cases) {
    home.write(".config/autostart/tavrin.desktop", "[Desktop Entry]\nExec=" + c.exec + "\n");
    EXPECT_EQ(item.isEnabled(), c.enabled) << c.exec;
  }
}

TEST(AutostartLoginItem, AnEntryWhoseProgramIsGoneIsPointedAtThisOne) {
  TempHome home;
  const std::string program = home.write("new/bin/tavrin", "");
  const std::string entry = home.path(".config/autostart/tavrin.desktop");
  AutostartLoginItem item(entry, program);
  // This program exists, so an entry that starts it is not stale, although it is not the item's
  // own program.
  const std::string other = home.write("bin/other", "");
  const struct {
    std::string text;
    bool adopted;
  } cases[] = {
      {autostartEntryText(home.path("old/bin/tavrin"), "tavrin"), true},  // the old install
      {autostartEntryText(other, "tavrin"), false},              // starts a program that is there
      {"[Desktop Entry]\nName=Other\nExec=/gone/app\n", false},  // not Tavrin's entry
      {autostartEntryText("/gone/tavrin", "tavrin") + "Hidden=true\n", false},  // turned off
      {autostartEntryText(program, "tavrin"), false},                           // already this one
  };
  for (const auto& c : cases) {
    home.write(".config/autostart/tavrin.desktop", c.text);
    EXPECT_EQ(item.adoptIfStale(), c.adopted) << c.text;
    if (c.adopted) {
      EXPECT_EQ(TempHome::read(entry), autostartEntryText(program, "tavrin"));
      EXPECT_TRUE(item.isEnabled());
    } else {
      // A refused entry must stay as it was to the byte, or a user's choice to turn it off would
      // be lost.
      EXPECT_EQ(TempHome::read(entry), c.text);
    }
  }
  std::filesystem::remove(entry);
  EXPECT_FALSE(item.adoptIfStale());  // no entry: none is made
  EXPECT_FALSE(TempHome::exists(entry));
}

TEST(AutostartLoginItem, FailuresCarryTheSystemsText) {
  TempHome home;
  // A plain file in the folder's place makes registering fail whoever runs the test; permission
  // bits would not stop root.
  home.write(".config/autostart", "a file where the folder belongs");
  AutostartLoginItem item(home.path(".config/autostart/tavrin.desktop"), "/usr/bin/tavrin");
  const Status error = item.registerLoginItem();
  ASSERT_FALSE(error.ok());
  EXPECT_FALSE(error.detail().empty());
  EXPECT_FALSE(item.isEnabled());
}

TEST(DesktopEntryExec, QuotesAndEscapesAsTheFormatAsks) {
  // Two layers of escaping add up here. Quoting puts a backslash before a dollar sign, quote or
  // backslash, and the entry's string rule then doubles each backslash: one in the path becomes
  // two, then four in the file. A percent sign is doubled because a single one starts a field
  // code.
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/tavrin", "/usr/bin/tavrin"},
      {"/opt/a b/tavrin", "\"/opt/a b/tavrin\""},
      {"/opt/$HOME/t", "\"/opt/\\\\$HOME/t\""},
      {"/opt/100%/t", "/opt/100%%/t"},
      {"/opt/q\"x/t", "\"/opt/q\\\\\"x/t\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/line\rbreak", "\"/opt/line\\rbreak\""},  // stays on the Exec line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktopEntryExec(c.program), c.exec) << c.program;
    // And read back, it names the same program.
    const auto decoded =
        iniValue("[Desktop Entry]\nExec=" + desktopEntryExec(c.program), "Desktop Entry", "Exec");
    EXPECT_EQ(programOfExec(decoded.value_or("")), c.program) << c.program;
  }
}

}  // namespace
}  // namespace tavrin
