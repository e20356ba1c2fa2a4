#include <filesystem>
#include <functional>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class WatcherTest : public ControllerTest {
 protected:
  void SetUp() override {
    useShotsFolder();
    launchInSingleMode();
  }
  // A new screenshot lands: the file appears and the folder reports a write.
  void land(const std::string& name) {
    shot(name, 0);
    platform.folderEvents.fire(shotsFolder());
  }
};

TEST_F(WatcherTest, ABurstOfEventsGivesOneLookAfterTheQuiet) {
  EXPECT_TRUE(watching(shotsFolder()));
  ASSERT_EQ(platform.folderEvents.opensOf(shotsFolder()), 1);
  const auto own =
      std::find_if(platform.folderEvents.sources.begin(), platform.folderEvents.sources.end(),
                   [&](const auto& s) { return s->path == shotsFolder(); });
  EXPECT_EQ((*own)->mask, kFolderEventWrite | kFolderEventRename | kFolderEventDelete);
  land("shot.png");
  for (int i = 0; i < 5; ++i) {
    platform.mainQueue.advance(1.0);
    platform.folderEvents.fire(shotsFolder(), kFolderEventRename);
  }
  platform.mainQueue.advance(1.19);
  EXPECT_TRUE(offers().empty());
  platform.mainQueue.advance(0.02);  // 1.2 s after the last event
  EXPECT_EQ(offers(), Offers{paths({"shot.png"})});
  EXPECT_EQ(recorded(kPromptedRecords), paths({"shot.png"}));
  EXPECT_EQ(platform.sharing.lookups, 1);
}

TEST_F(WatcherTest, ScreenshotsHalfASecondApartAreOfferedOneAfterTheOther) {
  land("first.png");
  platform.mainQueue.advance(0.5);
  land("second.png");
  platform.mainQueue.advance(1.2);
  ASSERT_EQ(offers(), Offers{paths({"first.png"})});
  platform.mainQueue.advance(30);  // the transfer window stays open; nothing else is offered
  EXPECT_EQ(offers().size(), 1u);
  platform.sharing.last().succeed();
  platform.mainQueue.advance(0.59);
  EXPECT_EQ(offers().size(), 1u);
  platform.mainQueue.advance(0.01);
  EXPECT_EQ(offers().back(), paths({"second.png"}));
  EXPECT_EQ(recorded(kSentRecords), paths({"first.png"}));
  EXPECT_EQ(recorded(kPromptedRecords), paths({"first.png", "second.png"}));
}

// One that lands while the send window is open waits for it to close, and is offered then:
// a look during the presentation neither offers nor records it.
TEST_F(WatcherTest, AScreenshotThatLandsWhileTheWindowIsOpenIsOfferedAfterItCloses) {
  land("first.png");
  platform.mainQueue.advance(1.2);
  ASSERT_EQ(offers(), Offers{paths({"first.png"})});
  land("second.png");
  platform.mainQueue.advance(5);
  EXPECT_EQ(offers().size(), 1u);
  EXPECT_EQ(recorded(kPromptedRecords), paths({"first.png"})) << "recorded, never offered";
  platform.sharing.last().cancel();
  platform.mainQueue.advance(0.6);
  EXPECT_EQ(offers().back(), paths({"second.png"}));
}

// A screenshot a batch sent is never offered by single mode, even one no look offered yet.
TEST_F(WatcherTest, WhatABatchSentIsNeverOfferedAgain) {
  land("x.png");
  choose(0);  // the menu's batch send, before the look that would offer it
  ASSERT_EQ(offers(), Offers{paths({"x.png"})});
  platform.sharing.last().succeed();
  platform.mainQueue.advance(5);
  EXPECT_EQ(offers().size(), 1u) << "offered again after the batch sent it";
  EXPECT_EQ(recorded(kSentRecords), paths({"x.png"}));
}

TEST_F(WatcherTest, OffersOnlyRecentUnsentUnofferedScreenshotsAndNeverTwice) {
  shot("copied-with-old-date.png", 121);
  platform.folderEvents.fire(shotsFolder());
  platform.mainQueue.advance(1.2);
  EXPECT_TRUE(offers().empty());

  land("cancelled.png");
  platform.mainQueue.advance(1.2);
  platform.sharing.last().cancel();
  platform.mainQueue.advance(0.6);
  platform.folderEvents.fire(shotsFolder());
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(offers().size(), 1u);  // the cancelled offer is not repeated
  EXPECT_EQ(recorded(kPromptedRecords), paths({"cancelled.png"}));
  EXPECT_FALSE(settingExists(kSentRecords));
}

TEST_F(WatcherTest, AScreenshotThatAgedDuringAPresentationIsNotOffered) {
  land("first.png");
  platform.mainQueue.advance(1.2);
  land("second.png");
  platform.mainQueue.advance(125);  // the transfer window stays open past two minutes
  platform.sharing.last().succeed();
  platform.mainQueue.advance(0.6);
  EXPECT_EQ(offers().size(), 1u);
}

TEST_F(WatcherTest, TheOfferIsRecordedBeforeTheServiceIsAsked) {
  platform.sharing.available = false;
  std::vector<std::string> promptedDuringAlert;
  platform.alerts.whileShown = [&](const Alert&) {
    promptedDuringAlert = recorded(kPromptedRecords);
  };
  land("shot.png");
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(alertTitles(), std::vector<std::string>{"Tavrin could not start"});
  EXPECT_EQ(promptedDuringAlert, paths({"shot.png"}));
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);  // no follow-up without a presentation
}

TEST_F(WatcherTest, TheSameFolderNamedAgainKeepsTheWatchAndThePendingLook) {
  land("shot.png");
  setting("folder.txt", "~/Shots");  // written again, naming the same folder
  platform.folderEvents.fire(home.supportDir());
  EXPECT_EQ(platform.folderEvents.opensOf(shotsFolder()), 1);
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(offers().size(), 1u);
}

TEST_F(WatcherTest, SwitchingToBatchClosesTheFolderAndCancelsThePendingLook) {
  land("shot.png");
  switchMode();
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 0);
  platform.mainQueue.advance(5);
  EXPECT_TRUE(offers().empty());
}

TEST_F(WatcherTest, TheWatchMovesWhenTheNextLookFindsAnotherFolder) {
  home.mkdir("Elsewhere");
  setting("folder.txt", "~/Elsewhere");
  platform.folderEvents.fire(shotsFolder(), kFolderEventDelete);
  // Not closed from inside its own event: the look replaces it.
  EXPECT_EQ(platform.folderEvents.openDescriptors(shotsFolder()), 1);
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(platform.folderEvents.openDescriptors(home.path("Elsewhere")), 1);
  EXPECT_EQ(platform.folderEvents.openDescriptors(shotsFolder()), 0);
}

TEST_F(WatcherTest, AFolderThatIsNotThereYetIsWatchedOnceItIs) {
  setting("folder.txt", "~/Later");
  platform.folderEvents.fire(home.supportDir());
  platform.mainQueue.advance(1.2);
  EXPECT_FALSE(watching(shotsFolder()));
  EXPECT_FALSE(watching(home.path("Later")));
  home.mkdir("Later");
  platform.folderEvents.fire(home.root());  // the home, where it appeared
  platform.mainQueue.advance(1.2);
  EXPECT_TRUE(watching(home.path("Later")));
}

}  // namespace
// The watch follows the folder that the settings name now, whatever happens to it.
class FollowingTest : public ControllerTest {
 protected:
  void SetUp() override {
    setting("folder.txt", "~/Pictures/Screenshots");
    setting("mode.txt", "single");
  }
  std::string folder() const { return home.path("Pictures/Screenshots"); }
  // A screenshot lands in the folder: the file, then the folder's event.
  void land(const std::string& name) {
    const auto path = home.write("Pictures/Screenshots/" + name, name);
    TempHome::setModified(path, now());
    platform.folderEvents.fire(folder());
  }
  Offers offeredNames() const { return offers(); }
  std::vector<std::string> url(const std::string& name) const { return {folder() + "/" + name}; }
};

TEST_F(FollowingTest, TheFolderAppearsGoesAndComesBackInEveryWay) {
  home.mkdir("Pictures");
  launch();
  EXPECT_FALSE(watching(folder()));  // not there yet
  const struct {
    const char* what;
    std::function<void()> change;  // leaves the folder in place again
  } changes[] = {
      {"created later", [&] { home.mkdir("Pictures/Screenshots"); }},
      {"deleted and created again",
       [&] {
         std::filesystem::remove_all(folder());
         platform.folderEvents.fire(folder(), kFolderEventDelete);
         home.mkdir("Pictures/Screenshots");
       }},
      {"moved away and replaced",
       [&] {
         std::filesystem::rename(folder(), home.path("Pictures/Old"));
         platform.folderEvents.fire(folder(), kFolderEventRename);
         home.mkdir("Pictures/Screenshots");
       }},
      {"replaced by a link to another folder",
       [&] {
         std::filesystem::remove_all(folder());
         platform.folderEvents.fire(folder(), kFolderEventDelete);
         home.mkdir("Elsewhere");
         std::filesystem::create_directory_symlink(home.path("Elsewhere"), folder());
       }},
      {"replaced by a file and back",
       [&] {
         std::filesystem::remove(folder());
         platform.folderEvents.fire(folder(), kFolderEventDelete);
         home.write("Pictures/Screenshots", "a file");
         platform.folderEvents.fire(home.path("Pictures"));
         platform.mainQueue.advance(1.2);
         std::filesystem::remove(folder());
         home.mkdir("Pictures/Screenshots");
       }},
  };
  int n = 0;
  for (const auto& c : changes) {
    c.change();
    platform.folderEvents.fire(home.path("Pictures"));  // the parent saw it
    platform.mainQueue.advance(1.2);
    const std::string name = "shot" + std::to_string(n++) + ".png";
    land(name);
    platform.mainQueue.advance(1.2);
    ASSERT_EQ(offers().size(), static_cast<size_t>(n)) << c.what;
    EXPECT_EQ(offers().back(), url(name)) << c.what;
    platform.sharing.last().cancel();
    platform.mainQueue.advance(0.6);
  }
}

TEST_F(FollowingTest, WritesWhereTheFolderIsDecidedStartNoLookAndPushNoneBack) {
  home.mkdir("Pictures/Screenshots");
  launch();
  ASSERT_TRUE(watching(folder()));
  // Tavrin's own records and any program's settings, written while nothing is due: no look.
  platform.folderEvents.fire(home.supportDir());
  platform.folderEvents.fire(home.path(".config"));
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
  // A screenshot lands while ~/.config is written every half second: offered after the quiet.
  land("a.png");
  for (int i = 0; i < 2; ++i) {
    platform.mainQueue.advance(0.5);
    platform.folderEvents.fire(home.path(".config"));
  }
  platform.mainQueue.advance(0.2);
  ASSERT_EQ(offers().size(), 1u) << "the busy settings folder pushed the look back";
  EXPECT_EQ(offers().back(), url("a.png"));
}

// Without a sharing service, a failed offer schedules no next one (the next folder event does):
// the write of prompted.json that the offer made must not start one either, or two screenshots
// give two alerts at once.
TEST_F(FollowingTest, TheOffersOwnRecordStartsNoSecondLook) {
  home.mkdir("Pictures/Screenshots");
  launch();
  platform.sharing.available = false;
  land("a.png");
  land("b.png");
  platform.mainQueue.advance(1.2);
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  platform.folderEvents.fire(home.supportDir());  // prompted.json was written
  platform.mainQueue.advance(5);
  EXPECT_EQ(platform.alerts.shown.size(), 1u);
}

TEST_F(FollowingTest, ASettingThatNamesAnotherFolderIsFollowedAtOnce) {
  home.mkdir("Pictures/Screenshots");
  home.mkdir("Shots");
  launch();
  setting("folder.txt", "~/Shots");
  platform.folderEvents.fire(home.supportDir());  // folder.txt changed
  platform.mainQueue.advance(1.2);
  EXPECT_TRUE(watching(home.path("Shots")));
  EXPECT_FALSE(watching(folder()));
}

TEST_F(FollowingTest, ASettingsFolderMadeLaterIsFollowed) {
  // No folder.txt: the folder is the tools' (Pictures/Screenshots, for now).
  std::filesystem::remove(home.supportDir() + "/folder.txt");
  home.mkdir("Pictures/Screenshots");
  home.mkdir(".config");
  launch();
  ASSERT_TRUE(watching(folder()));
  // A screenshooter's first use makes its settings folder, then writes there where it saved.
  home.mkdir("Mine");
  home.mkdir(".config/xfce4");
  platform.folderEvents.fire(home.path(".config"));
  home.write(".config/xfce4/xfce4-screenshooter",
             "screenshot_dir=file:" + home.path("Mine") + "\n");
  platform.folderEvents.fire(home.path(".config/xfce4"));
  platform.mainQueue.advance(1.2);
  EXPECT_TRUE(watching(home.path("Mine")));
}

TEST_F(FollowingTest, WithoutAnyWatchItLooksAgainOnATimer) {
  home.mkdir("Pictures/Screenshots");
  platform.folderEvents.unopenable = {folder(), home.path("Pictures"), home.supportDir(),
                                      home.path(".config")};
  launch();
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 0);
  const auto path = home.write("Pictures/Screenshots/quiet.png", "png");  // no event comes
  TempHome::setModified(path, now());
  platform.mainQueue.advance(AppDelegate::kRetryTime);
  EXPECT_EQ(offers(), Offers{url("quiet.png")});
}

TEST_F(FollowingTest, AScreenshotStillBeingWrittenWaitsUntilItIsLeftAlone) {
  home.mkdir("Pictures/Screenshots");
  launch();
  land("big.png");  // the tool writes the first part…
  platform.mainQueue.advance(1.0);
  const auto path = home.write("Pictures/Screenshots/big.png", "big.png, all of it");
  TempHome::setModified(path, now());  // …and more a second later, without an event
  platform.mainQueue.advance(0.2);     // the quiet time after the event: still changing
  EXPECT_TRUE(offers().empty());
  platform.mainQueue.advance(0.99);
  EXPECT_TRUE(offers().empty());
  platform.mainQueue.advance(0.01);  // left alone for the quiet time
  ASSERT_EQ(offers(), Offers{url("big.png")});
  EXPECT_EQ(state.loadRecords(kPromptedRecords).at(0).size, 18);  // the whole file
}

namespace {

TEST_F(WatcherTest, AFileLeftOpenForWritingWaitsForItsCloseAndTheLaterOnesAfterIt) {
  // The tool wrote part of it and pauses with the file open, longer than the quiet time.
  platform.folderEvents.beingWritten.insert("half.png");
  land("half.png");
  platform.mainQueue.advance(0.5);
  land("whole.png");
  platform.mainQueue.advance(5);
  EXPECT_TRUE(offers().empty()) << "offered while still open, or a later one before it";
  // Closed after writing: an event of the folder, and the look after it offers it first.
  platform.folderEvents.beingWritten.clear();
  platform.folderEvents.fire(shotsFolder());
  platform.mainQueue.advance(1.2);
  ASSERT_EQ(offers(), Offers{paths({"half.png"})});
  platform.sharing.last().succeed();
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(offers().back(), paths({"whole.png"}));
}

}  // namespace

TEST_F(FollowingTest, OfferedOnceEvenWhenTheOffersCannotBeRecorded) {
  home.mkdir("Pictures/Screenshots");
  home.mkdir(".local/share/Pelmora/prompted.json");  // a folder where the file belongs
  launch();
  land("shot.png");
  platform.mainQueue.advance(1.2);
  ASSERT_EQ(offers().size(), 1u);
  platform.sharing.last().cancel();
  for (int i = 0; i < 10; ++i) {
    platform.mainQueue.advance(0.6);
    platform.folderEvents.fire(folder());
    platform.mainQueue.advance(1.2);
  }
  EXPECT_EQ(offers().size(), 1u);
}

}  // namespace tavrin::testing
