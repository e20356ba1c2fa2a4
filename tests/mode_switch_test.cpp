// The overlay, the mode-switch command and the hot key.
#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class ModeSwitchTest : public ControllerTest {
 protected:
  void SetUp() override { useShotsFolder(); }
  TestOverlays::WindowState& lastWindow() { return *platform.overlays.windows.back(); }
};

TEST_F(ModeSwitchTest, TheIconsToolTipTellsTheModeAndTheRange) {
  controller->updateIcon();
  EXPECT_EQ(platform.application.toolTip, "Tavrin — batch, last 5 minutes");
  setting("minutes.txt", "10.5");
  controller->applicationDockMenu();  // asked for as the menu opens, or after any change
  EXPECT_EQ(platform.application.toolTip, "Tavrin — batch, last 10 minutes");
  controller->menuSwitchMode();
  EXPECT_EQ(platform.application.toolTip,
            "Tavrin — single (each new screenshot), batch range 10 minutes");
}

TEST_F(ModeSwitchTest, TheOverlayNamesTheNewModeInItsColour) {
  controller->menuSwitchMode();
  EXPECT_EQ(controller->mode, SendMode::single);
  const auto& single = lastWindow().layout;
  EXPECT_EQ(single.label.text, "Single mode: AirDrop pops up per shot");
  EXPECT_EQ(single.layerColor, (Color{0.05, 0.58, 0.53, 0.94}));
  controller->menuSwitchMode();
  const auto& batch = lastWindow().layout;
  EXPECT_EQ(batch.label.text, "Batch mode: click the icon to send all");
  EXPECT_EQ(batch.layerColor, (Color{0.39, 0.40, 0.95, 0.94}));
  EXPECT_EQ(batch.label.textColor, (Color{1, 1, 1, 1}));
  EXPECT_EQ(batch.label.fontSize, 17);
  EXPECT_TRUE(batch.label.semibold);
  EXPECT_TRUE(batch.label.centered);
  EXPECT_EQ(batch.cornerRadius, 16);
  // (How the window floats, above all and click-through, is the desktop backend's, and its
  // test looks at the window itself.)
  EXPECT_EQ(platform.application.activations, 0);  // showing it never activates Tavrin
}

TEST_F(ModeSwitchTest, GeometryFollowsTheTextAndTheVisibleFrame) {
  const struct {
    std::optional<Rect> screen;
    Rect expected;  // for a label of 38 bytes at 9 per byte (342) by 21
  } cases[] = {
      {Rect{0, 40, 1920, 1040}, {960 - 199, 130, 398, 56}},
      {Rect{100, 0, 800, 600}, {500 - 199, 90, 398, 56}},
      {std::nullopt, {720 - 199, 90, 398, 56}},  // no screen: 1440 by 900
  };
  for (const auto& c : cases) {
    platform.overlays.screen = c.screen;
    controller->mode =
        SendMode::single;  // switch to batch: "Batch mode: click the icon to send all"
    controller->menuSwitchMode();
    EXPECT_EQ(lastWindow().layout.contentRect, c.expected);
    EXPECT_EQ(lastWindow().layout.label.frame, (Rect{0, 17.5, 398, 21}));
  }
}

TEST_F(ModeSwitchTest, TwoSwitchesLeaveOneOverlayThatHidesAfterTheSecond) {
  controller->menuSwitchMode();
  platform.mainQueue.advance(0.5);
  controller->menuSwitchMode();
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 1);
  EXPECT_EQ(lastWindow().layout.label.text, "Batch mode: click the icon to send all");
  platform.mainQueue.advance(1.39);
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 1);
  EXPECT_TRUE(controller->hudWindow);
  platform.mainQueue.advance(0.01);  // 1.4 s after the second switch
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 0);
  EXPECT_FALSE(controller->hudWindow);
  EXPECT_TRUE(controller->hudWork);  // the finished task stays
}

TEST_F(ModeSwitchTest, TheHotKeyIsControlCommandAAndSwitchesOnTheMainQueue) {
  controller->registerHotKey();
  EXPECT_EQ(platform.hotKeys.keyCode, 0u);
  EXPECT_EQ(platform.hotKeys.modifiers, 4352u);
  EXPECT_EQ(platform.hotKeys.id.id, 1u);
  EXPECT_EQ(platform.hotKeys.options, 0u);
  EXPECT_TRUE(controller->hotKeyRef);

  EXPECT_EQ(platform.hotKeys.press(), 0);
  EXPECT_EQ(controller->mode, SendMode::multi);  // not inside the handler
  platform.mainQueue.runDue();
  EXPECT_EQ(controller->mode, SendMode::single);
  EXPECT_EQ(settingText("mode.txt"), "single");
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
  EXPECT_TRUE(controller->watcher);
  EXPECT_EQ(lastWindow().layout.label.text, "Single mode: AirDrop pops up per shot");
}

TEST_F(ModeSwitchTest, TwoQuickPressesEndInTheStartingMode) {
  controller->registerHotKey();
  platform.hotKeys.press();
  platform.hotKeys.press();
  platform.mainQueue.runDue();
  EXPECT_EQ(controller->mode, SendMode::multi);
  EXPECT_EQ(settingText("mode.txt"), "multi");
  EXPECT_EQ(platform.overlays.windows.size(), 2u);
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 1);
  EXPECT_EQ(lastWindow().layout.label.text, "Batch mode: click the icon to send all");
  platform.mainQueue.advance(1.4);
  EXPECT_EQ(platform.overlays.windowsOnScreen(), 0);
  EXPECT_EQ(platform.application.activations, 0);
}

TEST_F(ModeSwitchTest, AFailedRegistrationLeavesNoHotKeyAndNoMessage) {
  platform.hotKeys.registerStatus = -9878;
  controller->registerHotKey();
  EXPECT_FALSE(controller->hotKeyRef);
  EXPECT_TRUE(platform.alerts.shown.empty());
  EXPECT_EQ(platform.hotKeys.handler(nullptr), 0);  // a press without user data does nothing
  platform.mainQueue.runDue();
  EXPECT_EQ(controller->mode, SendMode::multi);
}

}  // namespace
}  // namespace tavrin::testing
