// The application keeps running when nothing can be written.
#include <algorithm>
#include <filesystem>

#include "tests/controller_fixture.h"

namespace tavrin::testing {
namespace {

class WriteFailureTest : public ControllerTest {};

TEST_F(WriteFailureTest, ASupportDirectoryTurnedIntoAFileStopsNothing) {
  useShotsFolder();
  shot("a.png", 30);
  launch();
  click();
  // The support directory is replaced by a file while the transfer window is open.
  std::filesystem::remove_all(home.supportDir());
  home.write(".local/share/Pelmora", "not a folder");
  platform.sharing.last().succeed();
  EXPECT_FALSE(sending());
  ASSERT_FALSE(platform.alerts.shown.empty());
  EXPECT_EQ(platform.alerts.shown.back().title, "Tavrin cannot save what it sent");
  EXPECT_NE(platform.alerts.shown.back().body.find(home.supportDir() + " (it is not a folder)"),
            std::string::npos)
      << platform.alerts.shown.back().body;

  switchMode();  // the switch still happens in memory
  EXPECT_EQ(shownMode(), SendMode::single);
  chooseRange(1);
  EXPECT_EQ(alertTitles().back(), "Batch range set to the last 10 minutes");
  EXPECT_EQ(TempHome::read(home.supportDir()), "not a folder");
}

TEST_F(WriteFailureTest, ARecordFileThatCannotBeReplacedKeepsWhatItHeld) {
  useShotsFolder();
  shot("a.png", 30);
  home.write(".local/share/Pelmora/sent.json/keep.txt", "kept");  // a folder in its place
  launch();
  click();
  platform.sharing.last().succeed();
  EXPECT_EQ(TempHome::read(home.supportDir() + "/sent.json/keep.txt"), "kept");
  EXPECT_FALSE(sending());
  // Not saved, but remembered while Tavrin runs: not offered again, and said once.
  EXPECT_NE(
      platform.alerts.shown.back().body.find("Pelmora (sent.json is there but is not a file)"),
      std::string::npos)
      << platform.alerts.shown.back().body;
  click();
  EXPECT_EQ(offers().size(), 1u);
  EXPECT_EQ(alertTitles().back(), "No screenshots in the last 5 minutes");
  shot("b.png", 20);
  click();
  ASSERT_EQ(offers().size(), 2u);
  EXPECT_EQ(offers().back(), std::vector<std::string>{shotsFolder() + "/b.png"});
  platform.sharing.last().succeed();
  const auto titles = alertTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Tavrin cannot save what it sent"), 1);
  click(true);  // a forced resend still covers them
  EXPECT_EQ(offers().back().size(), 2u);
}

}  // namespace
}  // namespace tavrin::testing
