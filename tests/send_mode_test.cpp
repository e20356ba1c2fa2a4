/*
 * Checks the choice between single and batch mode: how it is read at launch, and what a switch
 * changes. A switch updates the mode in memory, mode.txt, the icon and the folder watch, and on
 * the way to single mode it also records the recent screenshots as offered. The later tests break
 * one of these effects at a time and expect the others to go on.
 */
#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class SendModeTest : public ControllerTest {
 protected:
  void SetUp() override { useShotsFolder(); }
};

// A plain TEST, because each row needs its own home and a launch of its own. White space around
// the word is trimmed, Unicode spaces included, but case must match, and whatever is not exactly
// "single" launches in batch mode.
TEST(SendModeAtLaunch, OnlyTheExactRawValuesOfTheModeFileCount) {
  const struct {
    const char* content;  // nullptr: no file
    SendMode launched;
  } cases[] = {
      {"single\n", SendMode::single},
      {"  multi  ", SendMode::multi},
      {"\u2003single\u2029", SendMode::single},
      {"Single", SendMode::multi},
      {"SINGLE", SendMode::multi},
      {"multi", SendMode::multi},
      {"", SendMode::multi},
      {"sin\xffgle", SendMode::multi},
      {nullptr, SendMode::multi},
  };
  for (const auto& c : cases) {
    // A std::string must not be built from a null pointer, so the row without a file gets a name
    // of its own.
    const std::string what = c.content ? c.content : "(none)";
    TempHome home;
    TestPlatform platform(home.environment());
    if (c.content) home.write(".local/share/Pelmora/mode.txt", c.content);
    home.write(".local/share/Pelmora/welcomed.txt", "1");
    // The application is handed a plain pointer, so the controller is kept here until the checks
    // are done.
    const auto controller = AppDelegate::create(platform.platform);
    platform.application.setDelegate(controller.get());
    platform.application.run();
    const bool single = c.launched == SendMode::single;
    EXPECT_EQ(platform.application.iconPath(),
              single ? "/resources/icon-single.png" : "/resources/icon-multi.png")
        << what;
    // The title names the mode a click would lead to, not the current one, so single mode shows
    // the switch to batch.
    EXPECT_EQ(controller->applicationDockMenu().items[3].actionName, "menuSwitchMode");
    EXPECT_EQ(controller->applicationDockMenu().items[3].title,
              single ? "Switch to batch (send a bunch at once)"
                     : "Switch to single (AirDrop pops up per shot)")
        << what;
  }
}

TEST_F(SendModeTest, SwitchingToSingleMarksRecentScreenshotsOfferedThenWatches) {
  shot("a.png", 30);
  shot("b.png", 20);
  shot("c.png", 10);
  // 200 seconds is too old to be recorded; the three shots of up to 30 seconds are.
  shot("older.png", 200);
  launch();
  switchMode();
  EXPECT_EQ(shownMode(), SendMode::single);
  EXPECT_EQ(settingText("mode.txt"), "single");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
  EXPECT_EQ(recorded(kPromptedRecords), paths({"a.png", "b.png", "c.png"}));
  EXPECT_EQ(platform.folderEvents.openDescriptors(shotsFolder()), 1);

  // Nothing already there is offered afterwards.
  platform.folderEvents.fire(shotsFolder());
  // Moves the queue's clock on, so that a look delayed after the folder event would have run
  // before the check.
  platform.mainQueue.advance(1.2);
  EXPECT_TRUE(offers().empty());

  switchMode();
  EXPECT_EQ(settingText("mode.txt"), "multi");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  // Leaving single mode must also close the descriptor of the watch.
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 0);
}

// With no shots to mark, the record file is not even created, but the watch starts all the same.
TEST_F(SendModeTest, SwitchingWithNothingRecentLeavesPromptedRecordsUnwritten) {
  launch();
  switchMode();
  EXPECT_FALSE(settingExists(kPromptedRecords));
  EXPECT_TRUE(watching(shotsFolder()));
}

TEST_F(SendModeTest, AMissingOrBrokenIconLeavesTheIconShownBefore) {
  launch();
  EXPECT_EQ(platform.application.iconChanges, 1);
  // The file is gone, so the icon stays on batch while the mode itself becomes single.
  platform.application.resources.erase("icon-single.png");
  switchMode();
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  EXPECT_EQ(settingText("mode.txt"), "single");
  EXPECT_TRUE(watching(shotsFolder()));

  // Here the file exists but cannot be loaded. The count stays at the one change made at launch,
  // so neither switch touched the icon.
  platform.application.unloadableImages.insert("/resources/icon-multi.png");
  switchMode();
  EXPECT_EQ(platform.application.iconChanges, 1);
  EXPECT_EQ(settingText("mode.txt"), "multi");
}

TEST_F(SendModeTest, AnUnwritableModeFileStillSwitchesInMemory) {
  // A directory that is not empty stands where the file should go, so the mode cannot be saved
  // there.
  home.mkdir(".local/share/Pelmora/mode.txt/blocked");
  launch();
  switchMode();
  EXPECT_TRUE(watching(shotsFolder()));
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
  // This switch would lead to single mode again if the mode were read back from disk.
  switchMode();  // and back, from memory
  EXPECT_FALSE(watching(shotsFolder()));
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
}

}  // namespace
}  // namespace tavrin::testing
