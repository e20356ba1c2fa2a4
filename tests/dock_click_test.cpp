/*
 * Checks what a click on the status icon does in batch mode, during a send and in single mode. The
 * tests launch a controller on the test backend, click with or without the force flag, and read
 * the outcome from the recorded alerts, offers and icon changes. The one screenshot is 30 minutes
 * old, so a plain click finds nothing and a forced one does.
 */
#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class DockClickTest : public ControllerTest {
 protected:
  void SetUp() override {
    useShotsFolder();
    shot("old.png", 1800);  // only a forced send reaches it
  }
  std::string singleMessage(const std::string& minutes) const {
    return "Every new screenshot pops up the AirDrop window automatically, ready to send just "
           "that one.\nSwitch back to batch mode to send the last " +
           minutes +
           " minutes of screenshots with one click; the icon turns back to the multi-image one.";
  }
};

TEST_F(DockClickTest, InBatchModeTheForceFlagResendsTheLastHour) {
  launch();
  // The plain click after the forced one shows that the force flag holds for its own click only.
  for (const bool force : {false, true, false}) {
    platform.alerts.shown.clear();
    EXPECT_TRUE(click(force));
    if (force) {
      ASSERT_EQ(offers().size(), 1u);
      EXPECT_EQ(offers()[0], paths({"old.png"}));
      // Cancelling ends the send, since a click during one is ignored; clearing the services
      // empties offers() again.
      platform.sharing.last().cancel();
      platform.sharing.services.clear();
    } else {
      EXPECT_EQ(alertTitles(), std::vector<std::string>{"No screenshots in the last 5 minutes"});
    }
  }
}

TEST_F(DockClickTest, AClickWhilePresentingDoesNothing) {
  launch();
  click(true);
  for (const SendMode mode : {SendMode::multi, SendMode::single}) {
    // The mode is switched with the send still open, so both modes meet both kinds of click.
    if (mode == SendMode::single) switchMode();
    for (const bool force : {false, true}) EXPECT_TRUE(click(force));
  }
  EXPECT_TRUE(platform.alerts.shown.empty());
  EXPECT_EQ(platform.sharing.lookups, 1);
}

TEST_F(DockClickTest, SingleModeAlertOffersTheWayBack) {
  launchInSingleMode();
  const int icons = platform.application.iconChanges;
  // Responses are button indexes: 1 picks "Stay in single".
  platform.alerts.responses = {1};
  EXPECT_TRUE(click(true));  // no force in single mode
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].title, "Single mode is on");
  EXPECT_EQ(platform.alerts.shown[0].body, singleMessage("5"));
  EXPECT_EQ(platform.alerts.shown[0].buttons,
            (std::vector<std::string>{"Switch to batch", "Stay in single"}));
  EXPECT_EQ(shownMode(), SendMode::single);  // "Stay in single"
  EXPECT_EQ(platform.application.iconChanges, icons);

  // The message truncates the minutes, so 7.9 reads as 7, and 0.5 further down as 0.
  setting("minutes.txt", "7.9");
  EXPECT_TRUE(click());  // the first: "Switch to batch"
  EXPECT_EQ(platform.alerts.shown[1].body, singleMessage("7"));
  EXPECT_EQ(shownMode(), SendMode::multi);
  EXPECT_EQ(settingText("mode.txt"), "multi");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  EXPECT_FALSE(watching(shotsFolder()));
  EXPECT_TRUE(platform.overlays.windows.empty());  // no overlay
  EXPECT_EQ(platform.sharing.lookups, 0);          // and no send

  setting("minutes.txt", "0.5");
  switchMode();
  platform.alerts.responses = {1};
  click();
  EXPECT_EQ(platform.alerts.shown[2].body, singleMessage("0"));
}

}  // namespace
}  // namespace tavrin::testing
