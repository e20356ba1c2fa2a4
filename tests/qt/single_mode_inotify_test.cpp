// Single mode on the real folder watch (inotify) and event loop: the watch follows a folder
// that is deleted and made again, and a screenshot written slowly is offered whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QObject>
#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "core/file_url.h"
#include "platform/qt/inotify_folder_events.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/test/test_platform.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spinUntil;
using testing::TempHome;

class SingleModeOnInotify : public ::testing::Test {
 protected:
  void SetUp() override {
    home.write(".local/share/Pelmora/folder.txt", folder());
    std::filesystem::create_directories(folder());
    controller->setMode(SendMode::single);
  }
  std::string folder() const { return home.path("Pictures/Screenshots"); }
  size_t offers() const {
    size_t n = 0;
    for (const auto& s : test.sharing.services) n += s->performed.size();
    return n;
  }
  std::string lastOffer() const { return test.sharing.services.back()->performed.back().at(0); }

  TempHome home;
  testing::TestPlatform test{home.environment()};
  SystemClock clock;
  QObject context;
  QtMainQueue queue{&context};
  InotifyFolderEvents folders;
  Platform platform{test.system,      clock,         queue,          test.alerts,
                    test.application, test.sharing,  test.loginItem, test.hotKeys,
                    folders,          test.overlays, test.words};
  std::shared_ptr<AppDelegate> controller = AppDelegate::create(platform);
};

TEST_F(SingleModeOnInotify, TheWatchFollowsAFolderThatIsDeletedAndMadeAgain) {
  std::filesystem::remove_all(folder());
  // The screenshot tool makes its folder again, a moment later, and saves into it.
  testing::spin(300);
  std::filesystem::create_directories(folder());
  testing::spin(1500);  // the parent's event, and the look that re-arms the watch
  std::ofstream(folder() + "/after.png") << "png";
  ASSERT_TRUE(spinUntil([&] { return offers() == 1; }, 6000));
  EXPECT_EQ(lastOffer(), fileUrlFromPath(folder() + "/after.png"));
}

TEST_F(SingleModeOnInotify, AScreenshotWrittenSlowlyIsOfferedWhole) {
  {
    std::ofstream file(folder() + "/slow.png");
    file << std::string(1000, 'a') << std::flush;
    testing::spin(900);  // the quiet time of its creation passes while it is being written
    file << std::string(1000, 'b') << std::flush;
    testing::spin(600);
    file << std::string(1000, 'c');
  }
  ASSERT_TRUE(spinUntil([&] { return offers() == 1; }, 6000));
  const auto prompted = StoredState(test.system, clock).loadRecords(kPromptedRecords);
  ASSERT_EQ(prompted.size(), 1u);
  EXPECT_EQ(prompted[0].size, 3000);
  testing::spin(2000);
  EXPECT_EQ(offers(), 1u);
}

}  // namespace
}  // namespace tavrin
