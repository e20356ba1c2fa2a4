// The application keeps running when nothing can be written.
#include <filesystem>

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
  controller->batchSend(false);  // nothing was recorded, so it is offered again
  EXPECT_EQ(offers().size(), 2u);
}

}  // namespace
}  // namespace tavrin::testing
