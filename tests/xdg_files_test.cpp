/*
 * Checks the text parsers for user directories and ini files, and the conversion between paths and
 * file URLs, on literal strings, so no real configuration is read.
 */
#include "platform/linux/xdg_files.h"

#include <gtest/gtest.h>

#include "core/file_url.h"

namespace tavrin {
namespace {

TEST(UserDirs, ReadsHomeRelativeAndAbsoluteQuotedValues) {
  const std::string text =
      "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n  XDG_PICTURES_DIR = \"/data/pics\"\n";
  EXPECT_EQ(userDirFromText(text, "XDG_DESKTOP_DIR", "/h"), "/h/My \"Desk\"");
  EXPECT_EQ(userDirFromText(text, "XDG_PICTURES_DIR", "/h"), "/data/pics");
  EXPECT_EQ(userDirFromText("XDG_DESKTOP_DIR=\"$HOME\"", "XDG_DESKTOP_DIR", "/h"), "/h");
  // In turn: no quotes, a relative path, $HOME running into another letter, a longer key, empty
  // text and a commented line.
  for (const char* bad :
       {"XDG_DESKTOP_DIR=$HOME/x", "XDG_DESKTOP_DIR=\"relative\"", "XDG_DESKTOP_DIR=\"$HOMEx\"",
        "XDG_DESKTOP_DIRX=\"/x\"", "", "#XDG_DESKTOP_DIR=\"/x\""}) {
    EXPECT_FALSE(userDirFromText(bad, "XDG_DESKTOP_DIR", "/h")) << bad;
  }
}

TEST(IniFile, FindsTheKeyInItsGroupOnly) {
  const std::string text =
      "[General]\nimageSaveLocation=/wrong\n[ImageSave]\nimageSaveLocation[$e]= /my\\sshots \n"
      "imageSaveLocation[de]=/localised\n[Other]\nimageSaveLocation=/wrong2\n";
  // The [$e] suffix and outer blanks are dropped and \s becomes a space; the later [de] entry does
  // not replace the value.
  EXPECT_EQ(iniValue(text, "ImageSave", "imageSaveLocation"), "/my shots");
  EXPECT_FALSE(iniValue(text, "Missing", "imageSaveLocation"));
  EXPECT_FALSE(iniValue("imageSaveLocation=/x", "ImageSave", "imageSaveLocation"));
}

TEST(FileUrl, EncodesAndDecodesPaths) {
  EXPECT_EQ(fileUrlFromPath("/h/Shot 1 #2%.png"), "file:///h/Shot%201%20%232%25.png");
  EXPECT_EQ(fileUrlFromPath("/h/\u00e9"), "file:///h/%C3%A9");
  EXPECT_EQ(pathFromFileUrl(fileUrlFromPath("/h/Shot 1 #2%.png")), "/h/Shot 1 #2%.png");
  EXPECT_EQ(pathFromFileUrl("file://localhost/a%2Fb"), "/a/b");
  EXPECT_EQ(pathFromLocation("/plain/path"), "/plain/path");
  // Another host, another scheme, a relative path, and an encoded NUL, which would cut a C path
  // short.
  for (const char* bad : {"file://server/x", "https://x/y", "file:relative", "file:///a%00b"}) {
    EXPECT_FALSE(pathFromLocation(bad)) << bad;
  }
}

}  // namespace
}  // namespace tavrin
