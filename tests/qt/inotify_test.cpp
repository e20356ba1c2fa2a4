#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/qt/inotify_folder_events.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(InotifyFolderEvents, ABurstOfWritesGivesEventsAndCancelCloses) {
  testing::TempHome home;
  const std::string folder = home.mkdir("Shots");
  const int before = openDescriptors();
  InotifyFolderEvents events;
  const unsigned all = kFolderEventWrite | kFolderEventRename | kFolderEventDelete;
  auto source = events.openFolder(folder, all);
  ASSERT_TRUE(source);
  unsigned seen = 0;
  int calls = 0;
  source->setEventHandler([&](unsigned e) {
    seen |= e;
    ++calls;
  });
  source->resume();
  for (int i = 0; i < 20; ++i) std::ofstream(folder + "/shot" + std::to_string(i) + ".png") << i;
  EXPECT_TRUE(spinUntil([&] { return calls > 0; }));
  EXPECT_EQ(seen, kFolderEventWrite);
  EXPECT_LE(calls, 20);

  std::filesystem::rename(folder + "/shot0.png", home.path("moved-out.png"));
  calls = 0;
  EXPECT_TRUE(spinUntil([&] { return calls > 0; }));

  source->cancel();
  EXPECT_EQ(openDescriptors(), before);
  calls = 0;
  std::ofstream(folder + "/after.png") << 1;
  spin(100);
  EXPECT_EQ(calls, 0);
}

TEST(InotifyFolderEvents, TheFolderItselfMovedOrDeletedIsReported) {
  testing::TempHome home;
  const std::string folder = home.mkdir("Shots");
  InotifyFolderEvents events;
  auto source =
      events.openFolder(folder, kFolderEventWrite | kFolderEventRename | kFolderEventDelete);
  ASSERT_TRUE(source);
  unsigned seen = 0;
  source->setEventHandler([&](unsigned e) { seen |= e; });
  source->resume();
  std::filesystem::rename(folder, home.path("Renamed"));
  EXPECT_TRUE(spinUntil([&] { return (seen & kFolderEventRename) != 0; }));
  std::filesystem::remove(home.path("Renamed"));
  EXPECT_TRUE(spinUntil([&] { return (seen & kFolderEventDelete) != 0; }));
}

TEST(InotifyFolderEvents, AFolderThatCannotBeWatchedFailsToOpen) {
  testing::TempHome home;
  InotifyFolderEvents events;
  EXPECT_FALSE(events.openFolder(home.path("missing"), kFolderEventWrite));
  EXPECT_FALSE(events.openFolder(home.write("file.png", "x"), kFolderEventWrite));
}

}  // namespace
}  // namespace tavrin
