// The overlay, the mode-switch command and the hot key.
#include <algorithm>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class ModeSwitchTest : public ControllerTest {
 protected:
  void SetUp() override { useShotsFolder(); }
  TestOverlays::WindowState& lastWindow() { return *platform.overlays.windows.back(); }
};

// The switch to single marks the screenshots already there as offered: those not sent and not
// offered yet, each once; a sent one stays recorded as sent only.
TEST_F(ModeSwitchTest, TheSwitchToSingleMarksWhatIsThereOnceAndNotWhatWasSent) {
  launch();
  const StoredState state(platform.system, platform.clock);
  const auto file = [&](const std::string& name) {
    const std::string path = shot(name);
    return ShotFile{path, now() - 5, static_cast<std::int64_t>(name.size())};
  };
  state.recordFiles({file("sent.png")}, kSentRecords);
  state.recordFiles({file("offered.png")}, kPromptedRecords);
  file("new.png");
  switchMode();
  std::vector<std::string> prompted = recorded(kPromptedRecords);
  std::sort(prompted.begin(), prompted.end());
  EXPECT_EQ(prompted, paths({"new.png", "offered.png"}));
  EXPECT_EQ(recorded(kSentRecords), paths({"sent.png"}));
}

TEST_F(ModeSwitchTest, TheIconsToolTipTellsTheModeAndTheRange) {
  launch();
  EXPECT_EQ(platform.application.toolTip, "Tavrin — batch, last 5 minutes");
  setting("minutes.txt", "10.5");
  menu();  // asked for as the menu opens, or after any change
  EXPECT_EQ(platform.application.toolTip, "Tavrin — batch, last 10 minutes");
  switchMode();
  EXPECT_EQ(platform.application.toolTip,
            "Tavrin — single (each new screenshot), batch range 10 minutes");
}

TEST_F(ModeSwitchTest, TheOverlayNamesTheNewModeInItsColour) {
  launch();
  switchMode();
  EXPECT_EQ(shownMode(), SendMode::single);
  const ModeOverlay& single = lastWindow().overlay;
  EXPECT_EQ(single.text, "Single mode: AirDrop pops up per shot");
  EXPECT_EQ(single.background, (Color{0.05, 0.58, 0.53, 0.94}));
  switchMode();
  // 17-point text on a plate with corners of 16, 56 high, 28 on each side of the text, 90
  // above the bottom of the usable area. (How the window floats, above all and click-through,
  // and where it lands on a real screen, is the desktop backend's: its test looks at the
  // window itself.)
  EXPECT_EQ(lastWindow().overlay, (ModeOverlay{"Batch mode: click the icon to send all", 17,
                                               Color{0.39, 0.40, 0.95, 0.94}, 16, 56, 28, 90}));
}

TEST_F(ModeSwitchTest, TwoSwitchesLeaveOneOverlayThatHidesAfterTheSecond) {
  launch();
  switchMode();
  platform.mainQueue.advance(0.5);
  switchMode();
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 1);
  EXPECT_EQ(lastWindow().overlay.text, "Batch mode: click the icon to send all");
  platform.mainQueue.advance(1.39);
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 1);

  platform.mainQueue.advance(0.01);  // 1.4 s after the second switch
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 0);
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
}

TEST_F(ModeSwitchTest, TheHotKeySwitchesOnTheMainQueue) {
  launch();
  EXPECT_EQ(platform.hotKeys.registrations, 1);  // at launch

  platform.hotKeys.press();
  EXPECT_EQ(shownMode(), SendMode::multi);  // not inside the press
  platform.mainQueue.runDue();
  EXPECT_EQ(shownMode(), SendMode::single);
  EXPECT_EQ(settingText("mode.txt"), "single");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
  EXPECT_TRUE(watching(shotsFolder()));
  EXPECT_EQ(lastWindow().overlay.text, "Single mode: AirDrop pops up per shot");
}

TEST_F(ModeSwitchTest, TwoQuickPressesEndInTheStartingMode) {
  launch();
  platform.hotKeys.press();
  platform.hotKeys.press();
  platform.mainQueue.runDue();
  EXPECT_EQ(shownMode(), SendMode::multi);
  EXPECT_EQ(settingText("mode.txt"), "multi");
  EXPECT_EQ(platform.overlays.windows.size(), 2u);
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 1);
  EXPECT_EQ(lastWindow().overlay.text, "Batch mode: click the icon to send all");
  platform.mainQueue.advance(1.4);
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 0);
}

TEST_F(ModeSwitchTest, AFailedRegistrationLeavesNoHotKeyAndNoMessage) {
  platform.hotKeys.bindSucceeds = false;
  launch();
  EXPECT_TRUE(platform.alerts.shown.empty());
  platform.hotKeys.press();
  platform.mainQueue.runDue();
  EXPECT_EQ(shownMode(), SendMode::multi);
  switchMode();  // the menu still switches
  EXPECT_EQ(shownMode(), SendMode::single);
}

TEST_F(ModeSwitchTest, APressAfterTheControllerIsGoneDoesNothing) {
  launch();
  controller.reset();
  platform.hotKeys.press();
  EXPECT_EQ(platform.mainQueue.scheduledCount(), 0u);
}

}  // namespace
}  // namespace tavrin::testing
