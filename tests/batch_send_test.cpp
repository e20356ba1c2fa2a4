/*
 * Drives the controller in batch mode by clicks and looks at what reaches the sharing service or
 * the alerts. A click scans the folder and ends in one of two ways: an offer, or an alert when
 * nothing is found. Ages of screenshots are in seconds, settings in minutes.
 */
#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class BatchSendTest : public ControllerTest {
 protected:
  void SetUp() override {
    useShotsFolder();
    launch();
  }
  // The sent records are written only when the service reports success, so the click must have led
  // to an offer first.
  void send(const std::vector<std::string>& names) {
    click();
    platform.sharing.last().succeed();
    EXPECT_EQ(recorded(kSentRecords), paths(names));
  }
  std::string emptyMessage(const std::string& range) const {
    return "Checked folder: " + shotsFolder() + "\nBatch sends unsent screenshots from the last " +
           range +
           " minutes; force resend covers the last 60 minutes, including already sent.\n"
           "Force resend: right-click the Dock icon and choose Force resend, or hold Option and "
           "click the icon.";
  }
};

// Ten minutes are 600 seconds: 590 is in, 700 is out. The files are made out of order, so creation
// order cannot pass for age order.
TEST_F(BatchSendTest, OffersEveryUnsentScreenshotOfTheRangeOldestFirst) {
  setting("minutes.txt", "10");
  shot("third.png", 200);
  shot("first.png", 590);
  shot("old.png", 700);
  shot("fourth.png", 1);
  shot("second.png", 400);
  click();
  EXPECT_EQ(offers(), Offers{paths({"first.png", "second.png", "third.png", "fourth.png"})});
}

// a.png is 50 minutes old: the first send needs the range of 60, and the forced one must reach it
// despite the 5.
TEST_F(BatchSendTest, ForceResendsTheLastHourIncludingSentOnes) {
  shot("a.png", 3000);
  shot("b.png", 60);
  setting("minutes.txt", "60");
  send({"a.png", "b.png"});
  setting("minutes.txt", "5");
  click(true);
  EXPECT_EQ(offers().back(), paths({"a.png", "b.png"}));
}

TEST_F(BatchSendTest, AnOfferedButUnsentScreenshotIsIncluded) {
  shot("offered.png", 30);
  state.recordFiles(ScreenshotScan(state).recentShots(false, 5, false).files, kPromptedRecords);
  click();
  EXPECT_EQ(offers(), Offers{paths({"offered.png"})});
}

// Settings stay between cases, so the one without a file comes first.
TEST_F(BatchSendTest, NothingToSendExplainsWhereItLookedAndHowToForce) {
  const struct {
    const char* minutesFile;
    bool force;
    const char* title;
    const char* range;
  } cases[] = {
      {nullptr, false, "No screenshots in the last 5 minutes", "5"},
      {"15", true, "No screenshots in the last 60 minutes", "15"},
      {"7.5", false, "No screenshots in the last 7 minutes", "7"},
  };
  shot("too-old.png", 3700);
  for (const auto& c : cases) {
    if (c.minutesFile) setting("minutes.txt", c.minutesFile);
    platform.alerts.shown.clear();
    click(c.force);
    ASSERT_EQ(platform.alerts.shown.size(), 1u);
    EXPECT_EQ(platform.alerts.shown[0].title, c.title);
    EXPECT_EQ(platform.alerts.shown[0].body, emptyMessage(c.range));
    EXPECT_EQ(platform.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
  }
  // The empty list ends in the alert before any service is looked up.
  EXPECT_EQ(platform.sharing.lookups, 0);
}

}  // namespace
}  // namespace tavrin::testing
