// Single mode on the real folder watch (inotify) and event loop: the watch follows a folder
// that is deleted and made again, a screenshot written slowly is offered whole, and one left
// open for writing only once it is closed or its picture is whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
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
    controller->applicationDockMenu().items[3].choose();  // to single mode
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
                    folders,          test.overlays, test.texts};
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
  EXPECT_EQ(lastOffer(), folder() + "/after.png");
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

// Created empty (closed at once) and written seconds later: offered once, whole.
TEST_F(SingleModeOnInotify, AFileMadeEmptyAndWrittenLaterIsOfferedOnceWhole) {
  std::ofstream(folder() + "/later.png").close();
  testing::spin(2500);  // past the quiet time: an empty file is nothing to offer
  std::ofstream(folder() + "/later.png") << std::string(500, 'p');
  ASSERT_TRUE(spinUntil([&] { return offers() == 1; }, 6000));
  testing::spin(1500);
  EXPECT_EQ(offers(), 1u);
  const auto prompted = StoredState(test.system, clock).loadRecords(kPromptedRecords);
  ASSERT_EQ(prompted.size(), 1u);
  EXPECT_EQ(prompted[0].size, 500);
}

TEST_F(SingleModeOnInotify, BusyFoldersWhereTheFolderIsDecidedPushNoOfferBack) {
  // Settings and Tavrin's own folder are watched to follow the folder; their writes every
  // 200 ms while a screenshot waits out its quiet time must not restart that wait.
  std::filesystem::create_directories(home.path(".config"));
  testing::spin(200);
  std::ofstream(folder() + "/a.png") << "png";
  QElapsedTimer clock;
  clock.start();
  while (offers() == 0 && clock.elapsed() < 3000) {
    std::ofstream(home.path(".config/busy.conf")) << clock.elapsed();
    std::ofstream(home.path(".local/share/Pelmora/busy.txt")) << clock.elapsed();
    testing::spin(200);
  }
  ASSERT_EQ(offers(), 1u) << "no offer while the other folders were busy";
  EXPECT_LT(clock.elapsed(), 2000) << "the busy folders pushed the offer back";
}

TEST_F(SingleModeOnInotify, AFileLeftOpenLongerThanTheQuietTimeIsOfferedOnlyOnceClosed) {
  // A writer holds the file open, longer than twice the quiet time. A file put in place by a
  // link (never opened here) meanwhile waits behind it, the older, and follows it; one moved in
  // later is offered as it comes.
  const std::string other = home.path("elsewhere");
  std::filesystem::create_directories(other);
  std::ofstream(other + "/moved.png") << "moved";
  {
    std::ofstream file(folder() + "/paused.png");
    file << std::string(2000, 'a') << std::flush;
    testing::spin(1300);
    std::ofstream(other + "/linked.png") << "linked";  // the later one
    ASSERT_EQ(::link((other + "/linked.png").c_str(), (folder() + "/linked.png").c_str()), 0);
    testing::spin(2600);
    EXPECT_EQ(offers(), 0u) << "offered while still open, or a later one before it";
  }
  ASSERT_TRUE(spinUntil([&] { return offers() == 1; }, 4000));
  EXPECT_EQ(lastOffer(), folder() + "/paused.png");
  const auto prompted = StoredState(test.system, clock).loadRecords(kPromptedRecords);
  ASSERT_EQ(prompted.size(), 1u);
  EXPECT_EQ(prompted[0].size, 2000) << "offered whole";
  test.sharing.services.back()->succeed();
  ASSERT_TRUE(spinUntil([&] { return offers() == 2; }, 4000));
  EXPECT_EQ(lastOffer(), folder() + "/linked.png");
  test.sharing.services.back()->succeed();
  std::filesystem::rename(other + "/moved.png", folder() + "/moved.png");
  ASSERT_TRUE(spinUntil([&] { return offers() == 3; }, 4000));
  EXPECT_EQ(lastOffer(), folder() + "/moved.png");
}

TEST_F(SingleModeOnInotify, AWholePictureIsOfferedWhileItsWriterStillHoldsItOpen) {
  // As GNOME Shell saves: the whole PNG at once, the file closed seconds later. A PNG cut short
  // and held open still waits for its close.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(64, 48, QImage::Format_RGB32).save(&buffer, "PNG");
  QElapsedTimer sinceWritten;
  std::ofstream whole(folder() + "/whole.png", std::ios::binary);
  whole.write(png.constData(), png.size()) << std::flush;
  sinceWritten.start();
  ASSERT_TRUE(spinUntil([&] { return offers() == 1; }, 4000)) << "the whole picture waited";
  EXPECT_LT(sinceWritten.elapsed(), 2500) << "it waited for more than the quiet time";
  EXPECT_EQ(lastOffer(), folder() + "/whole.png");
  test.sharing.services.back()->succeed();
  std::ofstream cut(folder() + "/cut.png", std::ios::binary);
  cut.write(png.constData(), png.size() - 12) << std::flush;  // all but its IEND chunk
  testing::spin(2600);
  EXPECT_EQ(offers(), 1u) << "a picture cut short was offered while open";
  cut.write(png.constData() + png.size() - 12, 12);
  cut.close();
  ASSERT_TRUE(spinUntil([&] { return offers() == 2; }, 4000)) << "closed, it still waited";
  EXPECT_EQ(lastOffer(), folder() + "/cut.png");
  const auto prompted = StoredState(test.system, clock).loadRecords(kPromptedRecords);
  ASSERT_EQ(prompted.size(), 2u);
  EXPECT_EQ(prompted[0].size, png.size()) << "offered whole";
  EXPECT_EQ(prompted[1].size, png.size()) << "offered whole";
}

}  // namespace
}  // namespace tavrin
