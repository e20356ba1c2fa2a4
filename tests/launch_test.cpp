// The launch sequence, start at login and the first-run welcome.
#include <filesystem>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

const char* const kWelcomeMessage =
    "It lives in your Dock, and the icon shows the current mode:\nPurple multi-image is batch: "
    "click to send new screenshots from the last {m} minutes.\nGreen single-image is single: "
    "AirDrop pops up for every new screenshot.\nSwitch modes with Control + Command + A, or "
    "right-click the Dock icon. In single mode, clicking the icon also switches back to batch.";

std::string welcomeMessage(const std::string& minutes) {
  std::string text = kWelcomeMessage;
  text.replace(text.find("{m}"), 3, minutes);
  return text;
}

class LaunchTest : public ControllerTest {
 protected:
  // Quits and starts again on the same desktop and files.
  void relaunch() {
    controller = AppDelegate::create(platform.platform);
    launchAsIs();
  }
};

TEST_F(LaunchTest, FirstLaunchOnAnEmptySupportDirectory) {
  bool markersDuringWelcome = false;
  platform.alerts.whileShown = [&](const Alert&) {
    markersDuringWelcome = settingExists(kWelcomedMarker) && settingExists(kLoginMarker) &&
                           platform.loginItem.registrations == 1 && platform.hotKeys.handler;
  };
  // The marker comes before the registration: one the user undoes later is never redone.
  bool markerBeforeRegistration = false;
  platform.loginItem.whileRegistering = [&] {
    markerBeforeRegistration = settingExists(kLoginMarker);
  };
  launchAsIs();
  EXPECT_TRUE(markerBeforeRegistration);
  EXPECT_TRUE(platform.application.statusIconShown);
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-multi.png");
  ASSERT_TRUE(platform.application.quitShortcut);
  EXPECT_TRUE(platform.hotKeys.handler);
  EXPECT_EQ(platform.folderEvents.openDescriptors(), 0);
  EXPECT_EQ(settingText(kLoginMarker), "1");
  EXPECT_EQ(platform.loginItem.registrations, 1);
  EXPECT_EQ(settingText(kWelcomedMarker), "1");
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].title, "Tavrin is running");
  EXPECT_EQ(platform.alerts.shown[0].body, welcomeMessage("5"));
  EXPECT_EQ(platform.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(markersDuringWelcome);  // the welcome comes last
  EXPECT_FALSE(settingExists("mode.txt"));
}

TEST_F(LaunchTest, EveryStepComesInItsOrder) {
  useShotsFolder();
  setting("mode.txt", "single");  // so that the watcher starts too
  launchAsIs();
  EXPECT_EQ(platform.journal, (Journal{"run", "showStatusIcon", "setStatusIconImage",
                                       "setQuitShortcut", "registerHotKey",
                                       // what decides the folder (the support folder, the folder's
                                       // parent), then the folder itself
                                       "openFolder", "openFolder", "openFolder",
                                       "registerLoginItem", "alert: Tavrin is running"}));
}

TEST_F(LaunchTest, TheMainMenusKeyQuits) {
  launchAsIs();
  ASSERT_TRUE(platform.application.quitShortcut);
  EXPECT_EQ(platform.application.terminations, 0);
  platform.application.quitShortcut();
  EXPECT_EQ(platform.application.terminations, 1);
}

TEST_F(LaunchTest, ALaunchInSingleModeWatchesWithoutMarkingAnythingOffered) {
  useShotsFolder();
  shot("already-there.png", 10);
  setting("mode.txt", "single\n");
  launchAsIs();
  EXPECT_EQ(shownMode(), SendMode::single);
  // The icon shows the loaded mode before the menu is built.
  EXPECT_EQ(
      platform.application.calls,
      (std::vector<std::string>{"run", "showStatusIcon", "setStatusIconImage", "setQuitShortcut"}));
  EXPECT_EQ(platform.application.iconPath(), "/resources/icon-single.png");
  EXPECT_TRUE(watching(shotsFolder()));
  EXPECT_FALSE(settingExists(kPromptedRecords));
  EXPECT_EQ(settingText("mode.txt"), "single\n");
}

TEST_F(LaunchTest, OtherModeTextLaunchesInBatchModeAndIsNotRewritten) {
  setting("mode.txt", "Single");
  launchAsIs();
  EXPECT_EQ(shownMode(), SendMode::multi);
  EXPECT_EQ(settingText("mode.txt"), "Single");
}

TEST_F(LaunchTest, LaterLaunchesNeitherRegisterNorWelcomeAgain) {
  setting(kLoginMarker, "");
  setting(kWelcomedMarker, "");
  platform.loginItem.enabled = false;  // the user turned it off
  launchAsIs();
  EXPECT_EQ(platform.loginItem.registrations, 0);
  EXPECT_TRUE(platform.alerts.shown.empty());
}

TEST_F(LaunchTest, WelcomeMarkerAsAFolderCountsAndARemovedOneWelcomesAgain) {
  home.mkdir(".local/share/Pelmora/welcomed.txt");
  launchAsIs();
  EXPECT_TRUE(platform.alerts.shown.empty());

  std::filesystem::remove(home.supportDir() + "/welcomed.txt");
  setting("minutes.txt", "10");
  relaunch();
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].body, welcomeMessage("10"));
}

TEST_F(LaunchTest, AnUnwritableMarkerStillWelcomesAndRegisters) {
  // A file where the support directory should be: nothing can be written there.
  std::filesystem::remove_all(home.supportDir());
  home.write(".local/share/Pelmora", "not a folder");
  launchAsIs();
  EXPECT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.loginItem.registrations, 1);
  relaunch();  // still no markers: welcomed and registered again
  EXPECT_EQ(platform.alerts.shown.size(), 2u);
  EXPECT_EQ(platform.loginItem.registrations, 2);
}

TEST_F(LaunchTest, FirstTimeRegistrationFailureIsSilent) {
  platform.loginItem.failure = "Permission denied";
  setting(kWelcomedMarker, "1");
  launchAsIs();
  EXPECT_EQ(platform.loginItem.registrations, 1);
  EXPECT_TRUE(platform.alerts.shown.empty());
  EXPECT_TRUE(settingExists(kLoginMarker));
}

TEST_F(LaunchTest, ToggleUnregistersOnlyWhenEnabled) {
  launch();
  std::filesystem::remove(home.supportDir() + "/" + kLoginMarker);
  for (const bool enabled : {true, false}) {
    platform.loginItem.registrations = platform.loginItem.unregistrations = 0;
    platform.loginItem.enabled = enabled;
    choose(5);
    EXPECT_EQ(platform.loginItem.registrations, enabled ? 0 : 1);
    EXPECT_EQ(platform.loginItem.unregistrations, enabled ? 1 : 0);
    EXPECT_EQ(platform.loginItem.enabled, !enabled);
  }
  EXPECT_TRUE(platform.alerts.shown.empty());
  EXPECT_FALSE(settingExists(kLoginMarker));
}

TEST_F(LaunchTest, AFailedToggleShowsOneAlertWithTheSystemsText) {
  launch();
  platform.loginItem.failure = "Read-only file system";
  choose(5);
  ASSERT_EQ(platform.alerts.shown.size(), 1u);
  EXPECT_EQ(platform.alerts.shown[0].title, "Could not change start-at-login");
  EXPECT_EQ(platform.alerts.shown[0].body, "Read-only file system");
}

}  // namespace
}  // namespace tavrin::testing
