#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class WatcherTest : public ControllerTest {
 protected:
  void SetUp() override {
    useShotsFolder();
    controller->mode = SendMode::single;
    controller->startWatching();
  }
  // A new screenshot lands: the file appears and the folder reports a write.
  void land(const std::string& name) {
    shot(name, 0);
    platform.folderEvents.fire(shotsFolder());
  }
};

TEST_F(WatcherTest, ABurstOfEventsGivesOneLookAfterTheQuiet) {
  EXPECT_EQ(controller->watchedPath, shotsFolder());
  ASSERT_EQ(platform.folderEvents.sources.size(), 1u);
  EXPECT_EQ(platform.folderEvents.sources[0]->mask,
            kFolderEventWrite | kFolderEventRename | kFolderEventDelete);
  land("shot.png");
  for (int i = 0; i < 5; ++i) {
    platform.mainQueue.advance(1.0);
    platform.folderEvents.fire(shotsFolder(), kFolderEventRename);
  }
  platform.mainQueue.advance(1.19);
  EXPECT_TRUE(offers().empty());
  platform.mainQueue.advance(0.02);  // 1.2 s after the last event
  EXPECT_EQ(offers(), Offers{urls({"shot.png"})});
  EXPECT_EQ(recorded(kPromptedRecords), paths({"shot.png"}));
  EXPECT_EQ(platform.sharing.lookups, 1);
}

TEST_F(WatcherTest, ScreenshotsHalfASecondApartAreOfferedOneAfterTheOther) {
  land("first.png");
  platform.mainQueue.advance(0.5);
  land("second.png");
  platform.mainQueue.advance(1.2);
  ASSERT_EQ(offers(), Offers{urls({"first.png"})});
  platform.mainQueue.advance(30);  // the transfer window stays open; nothing else is offered
  EXPECT_EQ(offers().size(), 1u);
  platform.sharing.last().succeed();
  platform.mainQueue.advance(0.59);
  EXPECT_EQ(offers().size(), 1u);
  platform.mainQueue.advance(0.01);
  EXPECT_EQ(offers().back(), urls({"second.png"}));
  EXPECT_EQ(recorded(kSentRecords), paths({"first.png"}));
  EXPECT_EQ(recorded(kPromptedRecords), paths({"first.png", "second.png"}));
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

TEST_F(WatcherTest, StartingTwiceOnOneFolderKeepsTheSourceAndThePendingLook) {
  land("shot.png");
  controller->startWatching();
  EXPECT_EQ(platform.folderEvents.opens, 1);
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(offers().size(), 1u);
}

TEST_F(WatcherTest, StoppingClosesTheFolderAndCancelsThePendingLook) {
  land("shot.png");
  controller->stopWatching();
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 0);
  EXPECT_FALSE(controller->watcher);
  EXPECT_EQ(controller->watchedPath, "");
  ASSERT_TRUE(controller->scanWork);
  EXPECT_TRUE(controller->scanWork->isCancelled());  // kept, cancelled
  platform.mainQueue.advance(5);
  EXPECT_TRUE(offers().empty());
  controller->stopWatching();  // nothing to stop: no failure
  EXPECT_EQ(controller->watchedPath, "");
}

TEST_F(WatcherTest, TheWatchMovesWhenTheNextLookFindsAnotherFolder) {
  home.mkdir("Elsewhere");
  setting("folder.txt", "~/Elsewhere");
  platform.folderEvents.fire(shotsFolder(), kFolderEventDelete);
  EXPECT_EQ(controller->watchedPath, shotsFolder());  // not before the look
  platform.mainQueue.advance(1.2);
  EXPECT_EQ(controller->watchedPath, home.path("Elsewhere"));
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 1);
  EXPECT_EQ(platform.folderEvents.sources.back()->path, home.path("Elsewhere"));
}

TEST_F(WatcherTest, AnUnopenableFolderIsRetriedByTheNextLook) {
  controller->stopWatching();
  setting("folder.txt", "~/Later");
  controller->startWatching();
  EXPECT_FALSE(controller->watcher);
  EXPECT_EQ(controller->watchedPath, "");
  home.mkdir("Later");
  controller->presentNextLatest();
  EXPECT_EQ(controller->watchedPath, home.path("Later"));
  EXPECT_TRUE(controller->watcher);
}

}  // namespace
}  // namespace tavrin::testing
