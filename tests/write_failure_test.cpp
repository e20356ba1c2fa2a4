// The application keeps running when nothing can be written.
#include <algorithm>
#include <filesystem>

#include "core/file_url.h"

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class WriteFailureTest : public ControllerTest {};

TEST_F(WriteFailureTest, ASupportDirectoryTurnedIntoAFileStopsNothing) {
  useShotsFolder();
  shot("a.png", 30);
  controller->batchSend(false);
  // The support directory is replaced by a file while the transfer window is open.
  std::filesystem::remove_all(home.supportDir());
  home.write(".local/share/Pelmora", "not a folder");
  platform.sharing.last().succeed();
  EXPECT_FALSE(controller->presenting);
  ASSERT_FALSE(platform.alerts.shown.empty());
  EXPECT_EQ(platform.alerts.shown.back().messageText, "Tavrin cannot save what it sent");
  EXPECT_NE(platform.alerts.shown.back().informativeText.find(home.supportDir() +
                                                              " (it is not a folder)"),
            std::string::npos)
      << platform.alerts.shown.back().informativeText;

  controller->menuSwitchMode();  // the switch still happens in memory
  EXPECT_EQ(controller->mode, SendMode::single);
  MenuItem ten;
  ten.tag = 10;
  controller->menuSetMinutes(ten);
  EXPECT_EQ(alertTitles().back(), "Batch range set to the last 10 minutes");
  EXPECT_EQ(TempHome::read(home.supportDir()), "not a folder");
}

TEST_F(WriteFailureTest, ARecordFileThatCannotBeReplacedKeepsWhatItHeld) {
  useShotsFolder();
  shot("a.png", 30);
  home.write(".local/share/Pelmora/sent.json/keep.txt", "kept");  // a folder in its place
  controller->batchSend(false);
  platform.sharing.last().succeed();
  EXPECT_EQ(TempHome::read(home.supportDir() + "/sent.json/keep.txt"), "kept");
  EXPECT_FALSE(controller->presenting);
  // Not saved, but remembered while Tavrin runs: not offered again, and said once.
  EXPECT_NE(platform.alerts.shown.back().informativeText.find(
                "Pelmora (sent.json is there but is not a file)"),
            std::string::npos)
      << platform.alerts.shown.back().informativeText;
  controller->batchSend(false);
  EXPECT_EQ(offers().size(), 1u);
  EXPECT_EQ(alertTitles().back(), "No screenshots in the last 5 minutes");
  shot("b.png", 20);
  controller->batchSend(false);
  ASSERT_EQ(offers().size(), 2u);
  EXPECT_EQ(offers().back(), std::vector<std::string>{fileUrlFromPath(shotsFolder() + "/b.png")});
  platform.sharing.last().succeed();
  const auto titles = alertTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Tavrin cannot save what it sent"), 1);
  controller->batchSend(true);  // a forced resend still covers them
  EXPECT_EQ(offers().back().size(), 2u);
}

}  // namespace
}  // namespace tavrin::testing
