/*
 * Checks which folder the scan looks in and which files it returns from there. The tests write
 * settings and images into a temporary home, date the images against the test platform's clock,
 * and compare the names that recentShots gives. Settings and records are changed between calls on
 * one scan object, so the scan has to notice such changes without being rebuilt.
 */
#include "core/screenshot_scan.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <filesystem>

#include "core/record_file.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::TempHome;
using testing::TestPlatform;

// The members depend on their declaration order: the platform takes its environment from home, the
// state is built from the platform, and the scan from the state.
class ScanTest : public ::testing::Test {
 protected:
  TempHome home;
  std::unique_ptr<TestPlatform> platform = std::make_unique<TestPlatform>(home.environment());
  StoredState state{platform->system, platform->clock};
  ScreenshotScan scan{state};

  double now() const { return platform->clock.now(); }
  // A file in the home, modified `age` seconds ago.
  std::string shot(const std::string& relative, double age = 10, const std::string& content = "x") {
    const auto path = home.write(relative, content);
    // A negative age dates the file in the future. The cut-off test needs the clock to stand still
    // between this call and the scan.
    TempHome::setModified(path, now() - age);
    return path;
  }
  void setFolder(const std::string& text) { home.write(".local/share/Pelmora/folder.txt", text); }
  std::vector<std::string> names(const ScanResult& result) const {
    std::vector<std::string> out;
    for (const auto& f : result.files) out.push_back(f.url.substr(f.url.rfind('/') + 1));
    return out;
  }
  // The five-minute default window easily holds shot()'s default age of 10 seconds.
  std::vector<std::string> recent(bool force = false, double minutes = 5, bool prompted = false) {
    return names(scan.recentShots(force, minutes, prompted));
  }
  // Takes the address, time and size from the scan itself, so the record matches the file exactly
  // as a later scan will see it. A path the scan does not return leaves the record file untouched,
  // without any error.
  void record(const char* file, const std::string& path, double sentAgo = 60) {
    // Forced and with prompted off, so a file that already has a sent or offered record is still
    // found and can be recorded again.
    const auto shots = scan.recentShots(true, 60, false).files;
    for (const auto& f : shots) {
      if (f.url == path) {
        home.write(std::string(".local/share/Pelmora/") + file,
                   *encodeRecords({{f.url, f.modified, f.size, now() - sentAgo}}));
      }
    }
  }
};

// Climbs from the weakest source to the strongest. Each step leaves the earlier ones in place, so
// a pass shows that the new source outranks them.
TEST_F(ScanTest, FolderComesFromSettingThenScreenshotToolThenDesktop) {
  EXPECT_EQ(scan.screenshotFolder(), home.desktop());

  home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(scan.screenshotFolder(), home.path("Schreibtisch"));

  home.mkdir("Pictures/Screenshots");
  EXPECT_EQ(scan.screenshotFolder(), home.path("Pictures/Screenshots"));

  // The address form is undone on the way: %20 becomes a space and the last slash goes. The
  // [General] section in front must not hide [ImageSave].
  home.write(".config/spectaclerc", "[General]\nx=1\n[ImageSave]\nimageSaveLocation=file://" +
                                        home.path("My%20Shots") + "/\n");
  EXPECT_EQ(scan.screenshotFolder(), home.path("My Shots"));

  setFolder(" \n\t");  // only white space: no setting
  EXPECT_EQ(scan.screenshotFolder(), home.path("My Shots"));
  setFolder("  ~/Shots/\n");
  EXPECT_EQ(scan.screenshotFolder(), home.path("Shots"));
  // ~name means that user's home, which takes root's to be /root. The unknown user below leaves
  // the text literal, so it counts as a path relative to the current directory.
  setFolder("~root/x");
  EXPECT_EQ(scan.screenshotFolder(), "/root/x");
  setFolder("~no-such-user-here/x");
  EXPECT_EQ(scan.screenshotFolder(), platform->system.currentDirectory() + "/~no-such-user-here/x");
}

// Four of the six names pass. Case does not matter and "screen shot" may have a space, but the
// hyphen in screen-shot.png does not match.
TEST_F(ScanTest, DesktopScanKeepsOnlyScreenshotNames) {
  shot("Desktop/Screenshot 2025-01-01 at 10.00.00.png");
  shot("Desktop/MY SCREEN SHOT.jpg");
  shot("Desktop/\u622a\u5c4f 1.png");
  shot("Desktop/\u622a\u56fe.webp");
  shot("Desktop/holiday.png");
  shot("Desktop/screen-shot.png");
  EXPECT_EQ(recent().size(), 4u);
  for (const auto& name : recent()) EXPECT_NE(name, "holiday.png");

  setFolder(home.path("Desktop/../Desktop/"));  // the Desktop itself, spelled another way
  EXPECT_EQ(recent().size(), 4u);
  // A path through a subfolder and back still ends at the Desktop, so the name filter must still
  // apply.
  home.mkdir("Desktop/sub");
  setFolder(home.path("Desktop/sub/.."));
  EXPECT_EQ(recent().size(), 4u);
}

TEST_F(ScanTest, OtherFoldersKeepEveryImageByExtension) {
  setFolder("~/Shots");
  for (const char* name : {"a.png", "b.JPG", "c.jpeg", "d.heic", "e.HEIF", "f.tif", "g.tiff",
                           "h.gif", "IMAGE.PNG", "i.webp", "notes.txt", "noextension", "png",
                           "archive.png.zip", "trailing.png.", ".hidden.png"}) {
    shot(std::string("Shots/") + name);
  }
  // A folder with an image's name and an image one level down are both left out.
  home.mkdir("Shots/folder.png");
  shot("Shots/sub/deep.png");
  std::vector<std::string> found = recent();
  // The files share one age, so they come in directory order, which is not fixed. Sorting by bytes
  // puts the capitals of IMAGE.PNG first.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"IMAGE.PNG", "a.png", "b.JPG", "c.jpeg", "d.heic",
                                             "e.HEIF", "f.tif", "g.tiff", "h.gif", "i.webp"}));
}

// 2.5 minutes are 150 seconds: a file exactly that old is in, one of 150.01 seconds is out.
// Results run from oldest to newest, so the future file is last. At 2.4 minutes, or 144 seconds,
// the file at the cut-off drops out and two remain.
TEST_F(ScanTest, WindowIncludesItsCutOffAndTheFuture) {
  setFolder("~/Shots");
  shot("Shots/at-cutoff.png", 150);
  shot("Shots/just-before.png", 150.01);
  shot("Shots/future.png", -3600);
  shot("Shots/recent.png", 1);
  EXPECT_EQ(recent(false, 2.5),
            (std::vector<std::string>{"at-cutoff.png", "recent.png", "future.png"}));
  EXPECT_EQ(recent(false, 2.4).size(), 2u);
}

TEST_F(ScanTest, EqualTimesKeepListingOrder) {
  setFolder("~/Shots");
  for (const char* name : {"q.png", "b.png", "x.png", "a.png", "m.png"})
    shot(std::string("Shots/") + name, 5);
  shot("Shots/oldest.png", 30);
  std::vector<std::string> listing{"oldest.png"};
  DIR* dir = opendir(home.path("Shots").c_str());
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name[0] != '.' && name != "oldest.png") listing.push_back(name);
  }
  closedir(dir);
  EXPECT_EQ(recent(), listing);
}

// The first argument, force, lifts the sent records only, and the third, prompted, applies the
// offered ones. So with both set, sent.png returns while offered.png stays out.
TEST_F(ScanTest, SentAndOfferedRecordsExcludeFiles) {
  setFolder("~/Shots");
  const auto sent = shot("Shots/sent.png", 20);
  const auto offered = shot("Shots/offered.png", 10);
  shot("Shots/new.png", 5);
  record("sent.json", sent);
  record("prompted.json", offered);

  EXPECT_EQ(recent(), (std::vector<std::string>{"offered.png", "new.png"}));
  EXPECT_EQ(recent(true), (std::vector<std::string>{"sent.png", "offered.png", "new.png"}));
  EXPECT_EQ(recent(false, 5, true), (std::vector<std::string>{"new.png"}));
  EXPECT_EQ(recent(true, 5, true), (std::vector<std::string>{"sent.png", "new.png"}));

  home.write("Shots/sent.png", "edited, so the size changed");
  // The old time is put back, so the size alone tells the file from its record.
  TempHome::setModified(sent, now() - 20);
  EXPECT_EQ(recent(), (std::vector<std::string>{"sent.png", "offered.png", "new.png"}));

  // Recording again matches the edited file's new size, which leaves the record's age as the only
  // reason not to count it.
  record("sent.json", sent, 86400);  // a record a day old no longer counts
  EXPECT_EQ(recent().size(), 3u);
}

TEST_F(ScanTest, MissingOrUnlistableFolderGivesNoFilesButItsPath) {
  setFolder("~/nowhere/");
  const auto result = scan.recentShots(false, 5, false);
  EXPECT_EQ(result.folder, home.path("nowhere"));
  EXPECT_TRUE(result.files.empty());
  // shot() returns the full path of an image, which then stands as the folder setting.
  setFolder(shot("Shots/file.png"));  // a file, not a folder
  EXPECT_TRUE(recent().empty());
}

// The link points to a good image, which must appear once, under its own name. A name that is not
// UTF-8 could not be stored in the JSON records either.
TEST_F(ScanTest, SkipsSymbolicLinksEmptyFilesAndNamesThatAreNotUtf8) {
  setFolder("~/Shots");
  const auto target = shot("Shots/real.png");
  std::filesystem::create_symlink(target, home.path("Shots/link.png"));
  shot("Shots/bad-\xff.png");
  shot("Shots/empty.png", 10, "");
  EXPECT_EQ(recent(), (std::vector<std::string>{"real.png"}));
  EXPECT_EQ(recent(false, 5, true), (std::vector<std::string>{"real.png"})) << "single mode too";
}

}  // namespace
}  // namespace tavrin
