#include <sys/stat.h>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class SendModeTest : public ControllerTest {
 protected:
  void SetUp() override { useShotsFolder(); }
};

TEST_F(SendModeTest, LoadModeAcceptsOnlyTheExactRawValues) {
  const struct {
    const char* content;  // nullptr: no file
    SendMode start;
    SendMode loaded;
  } cases[] = {
      {"single\n", SendMode::multi, SendMode::single},
      {"  multi  ", SendMode::single, SendMode::multi},
      {"\u2003single\u2029", SendMode::multi, SendMode::single},
      {"Single", SendMode::multi, SendMode::multi},
      {"SINGLE", SendMode::multi, SendMode::multi},
      {"multi", SendMode::multi, SendMode::multi},
      {"", SendMode::single, SendMode::single},
      {"sin\xffgle", SendMode::single, SendMode::single},
      {nullptr, SendMode::single, SendMode::single},
  };
  for (const auto& c : cases) {
    std::remove((home.supportDir() + "/mode.txt").c_str());
    if (c.content) setting("mode.txt", c.content);
    controller->mode = c.start;
    controller->loadMode();
    EXPECT_EQ(controller->mode, c.loaded) << (c.content ? c.content : "(none)");
  }
}

TEST_F(SendModeTest, SwitchingToSingleMarksRecentScreenshotsOfferedThenWatches) {
  shot("a.png", 30);
  shot("b.png", 20);
  shot("c.png", 10);
  shot("older.png", 200);
  controller->setMode(SendMode::single);
  EXPECT_EQ(controller->mode, SendMode::single);
  EXPECT_EQ(settingText("mode.txt"), "single");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
  EXPECT_EQ(recorded(kPromptedRecords), paths({"a.png", "b.png", "c.png"}));
  EXPECT_EQ(controller->watchedPath, shotsFolder());
  EXPECT_EQ(platform.folderEvents.openDescriptors(shotsFolder()), 1);

  // Nothing already there is offered afterwards.
  platform.folderEvents.fire(shotsFolder());
  platform.mainQueue.advance(1.2);
  EXPECT_TRUE(offers().empty());

  controller->setMode(SendMode::multi);
  EXPECT_EQ(settingText("mode.txt"), "multi");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 0);
  EXPECT_EQ(controller->watchedPath, "");
}

TEST_F(SendModeTest, SwitchingWithNothingRecentLeavesPromptedRecordsUnwritten) {
  controller->setMode(SendMode::single);
  EXPECT_FALSE(settingExists(kPromptedRecords));
  EXPECT_TRUE(controller->watcher);
}

TEST_F(SendModeTest, SettingTheCurrentModeTouchesNothing) {
  shot("a.png");
  controller->setMode(SendMode::multi);
  EXPECT_FALSE(settingExists("mode.txt"));
  controller->setMode(SendMode::single);
  struct stat before {};
  ::stat((home.supportDir() + "/mode.txt").c_str(), &before);
  const int icons = platform.application.iconChanges;
  std::remove((home.supportDir() + "/prompted.json").c_str());
  controller->setMode(SendMode::single);
  struct stat after {};
  ::stat((home.supportDir() + "/mode.txt").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
  EXPECT_EQ(platform.application.iconChanges, icons);
  EXPECT_FALSE(settingExists(kPromptedRecords));
  EXPECT_EQ(platform.folderEvents.opensOf(shotsFolder()), 1);
}

TEST_F(SendModeTest, AMissingOrBrokenIconLeavesTheIconShownBefore) {
  controller->updateIcon();
  platform.application.resources.erase("icon-single.png");
  controller->setMode(SendMode::single);
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  EXPECT_EQ(settingText("mode.txt"), "single");
  EXPECT_TRUE(controller->watcher);

  platform.application.unloadableImages.insert("/resources/icon-multi.png");
  controller->setMode(SendMode::multi);
  EXPECT_EQ(platform.application.iconChanges, 1);
}

TEST_F(SendModeTest, AnUnwritableModeFileStillSwitchesInMemory) {
  home.mkdir(".local/share/Pelmora/mode.txt/blocked");
  controller->setMode(SendMode::single);
  EXPECT_EQ(controller->mode, SendMode::single);
  EXPECT_TRUE(controller->watcher);
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
}

}  // namespace
}  // namespace tavrin::testing
