#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

constexpr std::uint64_t kShift = 1u << 17, kControl = 1u << 18, kCommand = 1u << 20;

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

TEST_F(DockClickTest, InBatchModeOnlyTheOptionBitForces) {
  const struct {
    std::uint64_t flags;
    bool forced;
  } cases[] = {
      {0, false},
      {kOptionKeyMask, true},
      {kOptionKeyMask | kCommand, true},
      {kOptionKeyMask | kShift | kControl, true},
      {kCommand, false},
      {kShift | kControl | kCommand, false},
  };
  for (const auto& c : cases) {
    platform.alerts.shown.clear();
    platform.application.modifierFlags = c.flags;
    EXPECT_TRUE(controller->applicationShouldHandleReopen(false));
    if (c.forced) {
      ASSERT_EQ(offers().size(), 1u) << c.flags;
      platform.sharing.last().cancel();
      platform.sharing.services.clear();
    } else {
      EXPECT_EQ(alertTitles(), std::vector<std::string>{"No screenshots in the last 5 minutes"})
          << c.flags;
    }
  }
}

TEST_F(DockClickTest, AClickWhilePresentingDoesNothing) {
  controller->present(ScreenshotScan(state).recentShots(true, 60, false).files);
  for (const SendMode mode : {SendMode::multi, SendMode::single}) {
    controller->mode = mode;
    for (const std::uint64_t flags : {std::uint64_t{0}, kOptionKeyMask}) {
      platform.application.modifierFlags = flags;
      EXPECT_TRUE(controller->applicationShouldHandleReopen(true));
    }
  }
  EXPECT_TRUE(platform.alerts.shown.empty());
  EXPECT_EQ(platform.sharing.lookups, 1);
}

TEST_F(DockClickTest, SingleModeAlertOffersTheWayBack) {
  controller->setMode(SendMode::single);
  const int icons = platform.application.iconChanges;
  platform.application.modifierFlags = kOptionKeyMask;  // ignored in single mode
  platform.alerts.responses = {1001};
  EXPECT_TRUE(controller->applicationShouldHandleReopen(false));
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].messageText, "Single mode is on");
  EXPECT_EQ(platform.alerts.shown[0].informativeText, singleMessage("5"));
  EXPECT_EQ(platform.alerts.shown[0].buttons,
            (std::vector<std::string>{"Switch to batch", "Stay in single"}));
  EXPECT_EQ(controller->mode, SendMode::single);  // "Stay in single"
  EXPECT_EQ(platform.application.iconChanges, icons);

  setting("minutes.txt", "7.9");
  EXPECT_TRUE(controller->applicationShouldHandleReopen(false));  // 1000: "Switch to batch"
  EXPECT_EQ(platform.alerts.shown[1].informativeText, singleMessage("7"));
  EXPECT_EQ(controller->mode, SendMode::multi);
  EXPECT_EQ(settingText("mode.txt"), "multi");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  EXPECT_FALSE(controller->watcher);
  EXPECT_TRUE(platform.overlays.windows.empty());  // no overlay
  EXPECT_EQ(platform.sharing.lookups, 0);          // and no send
  EXPECT_EQ(platform.application.activations, 2);  // each alert brings Tavrin forward

  setting("minutes.txt", "0.5");
  controller->mode = SendMode::single;
  platform.alerts.responses = {1001};
  controller->applicationShouldHandleReopen(false);
  EXPECT_EQ(platform.alerts.shown[2].informativeText, singleMessage("0"));
}

}  // namespace
}  // namespace tavrin::testing
