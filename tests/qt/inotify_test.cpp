/*
 * Makes real changes in a temporary home and checks what the handler of a folder watch is told. A
 * source is opened, given a handler and resumed; the test then changes the folder and spins until
 * the handler has counted a call or gathered event bits. Two tests also compare the process's open
 * descriptors before and after, to see that watches share one inotify instance and when it is
 * released.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/qt/inotify_folder_events.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

// Listing /proc/self/fd opens a descriptor that the listing itself includes, so the count is one
// high every time. Compare two results, where that cancels out.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(InotifyFolderEvents, ABurstOfWritesGivesEventsAndCancelStopsThem) {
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
  // All three kinds were asked for, so equality also shows that creating files sets neither the
  // rename nor the delete bit.
  EXPECT_EQ(seen, kFolderEventWrite);
  EXPECT_LE(calls, 20);

  std::filesystem::rename(folder + "/shot0.png", home.path("moved-out.png"));
  calls = 0;
  EXPECT_TRUE(spinUntil([&] { return calls > 0; }));

  source->cancel();
  calls = 0;
  std::ofstream(folder + "/after.png") << 1;
  // Nothing can be waited for when no call should come, so the loop runs for a fixed time.
  spin(100);
  EXPECT_EQ(calls, 0);
  source.reset();
  EXPECT_EQ(openDescriptors(), before + 1) << "the one instance stays for the next watch";
}

TEST(InotifyFolderEvents, ManyWatchesShareOneDescriptorAndAFolderWatchedTwiceTellsBoth) {
  testing::TempHome home;
  const int before = openDescriptors();
  std::vector<std::unique_ptr<FolderEventSource>> sources;
  std::vector<int> calls(12, 0);
  {
    InotifyFolderEvents events;
    for (int i = 0; i < 12; ++i) {
      // Folders 0 and 1 are one folder.
      const std::string folder = home.mkdir("Folder" + std::to_string(i == 1 ? 0 : i));
      sources.push_back(events.openFolder(folder, kFolderEventWrite));
      ASSERT_TRUE(sources.back());
      sources.back()->setEventHandler([&calls, i](unsigned) { ++calls[i]; });
      sources.back()->resume();
    }
    // Twelve sources over eleven folders add a single descriptor.
    EXPECT_EQ(openDescriptors(), before + 1);
    sources[0]->cancel();  // its twin keeps the folder's watch
    std::ofstream(home.path("Folder0/a.png")) << 1;
    std::ofstream(home.path("Folder5/a.png")) << 1;
    EXPECT_TRUE(spinUntil([&] { return calls[1] > 0 && calls[5] > 0; }));
    spin(50);
    EXPECT_EQ(calls[0], 0) << "a cancelled source is told nothing";
    EXPECT_EQ(calls[2], 0) << "another folder's source is told nothing";
  }
  sources.clear();  // the sources outlive the events object; the instance goes with the last
  EXPECT_EQ(openDescriptors(), before);
}

TEST(InotifyFolderEvents, WhatHappensBeforeResumeIsToldAtResume) {
  testing::TempHome home;
  InotifyFolderEvents events;
  auto source = events.openFolder(home.mkdir("Shots"), kFolderEventWrite);
  ASSERT_TRUE(source);
  int calls = 0;
  source->setEventHandler([&](unsigned) { ++calls; });
  std::ofstream(home.path("Shots/early.png")) << 1;
  spin(100);
  EXPECT_EQ(calls, 0);
  source->resume();
  // Creating and closing a file can raise several inotify events. The wait ends at exactly 1, so
  // two calls made in one go at resume would pass it by and fail.
  EXPECT_TRUE(spinUntil([&] { return calls == 1; }));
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
  // An inotify watch follows the folder, not its path, so the same source must still report the
  // removal under the new name.
  std::filesystem::rename(folder, home.path("Renamed"));
  EXPECT_TRUE(spinUntil([&] { return (seen & kFolderEventRename) != 0; }));
  std::filesystem::remove(home.path("Renamed"));
  EXPECT_TRUE(spinUntil([&] { return (seen & kFolderEventDelete) != 0; }));
}

TEST(InotifyFolderEvents, AFolderThatCannotBeWatchedFailsToOpen) {
  testing::TempHome home;
  InotifyFolderEvents events;
  EXPECT_FALSE(events.openFolder(home.path("missing"), kFolderEventWrite));
  // This path exists but is a plain file, which inotify itself could watch; openFolder must refuse
  // it all the same.
  EXPECT_FALSE(events.openFolder(home.write("file.png", "x"), kFolderEventWrite));
}

}  // namespace
}  // namespace tavrin
