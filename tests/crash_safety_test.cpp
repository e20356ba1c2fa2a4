// Writers killed mid-write never leave a partial file, and readers never see one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "core/file_io.h"
#include "core/number_text.h"
#include "core/record_file.h"
#include "core/stored_state.h"
#include "platform/test/test_platform.h"
#include "tests/run_program.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::TempHome;
using testing::TestPlatform;

// Writes records and settings until killed.
[[noreturn]] void writeForever(const TempHome& home) {
  TestPlatform platform(home.environment());
  StoredState state(platform.system, platform.clock);
  for (long i = 0;; ++i) {
    std::vector<ShotFile> files;
    for (int f = 0; f < 1 + i % 7; ++f) {
      files.push_back(
          {"/home/u/Shots/Screenshot " + std::to_string(i) + "-" + std::to_string(f) + ".png",
           1.8e9 + static_cast<double>(i), i * 31 + f});
    }
    state.recordFiles(files, kSentRecords);
    state.writeText(kModeFile, i % 2 ? "single" : "multi");
    state.writeText(kMinutesFile, std::to_string(5 + i % 11));
  }
}

std::vector<std::string> temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().filename());
  }
  return found;
}

TEST(CrashSafety, KilledWritersLeaveOnlyCompleteFiles) {
  TempHome home;
  std::mt19937 random(20261231);
  const std::string support = home.supportDir();
  int sawRecords = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = ::fork();
    if (writer == 0) writeForever(home);
    // The first round lets the files appear, however slow the machine, so that every round
    // after it has something to damage.
    for (int wait = 0; round == 0 && wait < 1000 && !pathExists(support + "/minutes.txt"); ++wait) {
      ::usleep(5000);
    }
    ::usleep(2000 + random() % 20000);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);

    if (const auto sent = readWholeFile(support + "/sent.json")) {
      ASSERT_TRUE(decodeRecords(*sent)) << "round " << round << ": " << sent->substr(0, 200);
      ++sawRecords;
    }
    if (const auto mode = readWholeFile(support + "/mode.txt")) {
      EXPECT_TRUE(*mode == "single" || *mode == "multi") << *mode;
    }
    if (const auto minutes = readWholeFile(support + "/minutes.txt")) {
      EXPECT_TRUE(parseCNumber(*minutes)) << *minutes;
    }
  }
  EXPECT_EQ(sawRecords, 40);

  // The next successful write of each file clears what killed writers left behind (one more
  // left by hand, in case no kill landed mid-write).
  home.write(".local/share/Pelmora/.sent.json.Xy12Zw", "[{\"pa");
  TestPlatform platform(home.environment());
  StoredState state(platform.system, platform.clock);
  state.recordFiles({}, kSentRecords);
  state.writeText(kModeFile, "multi");
  state.writeText(kMinutesFile, "5");
  EXPECT_EQ(temporaries(support), std::vector<std::string>{});
}

TEST(CrashSafety, ConcurrentWritersNeverUndoEachOther) {
  // Two copies writing the same files: neither's clean-up of stale temporaries may take the
  // other's file from under it.
  TempHome home;
  const auto writeMany = [&home] {
    TestPlatform platform(home.environment());
    StoredState state(platform.system, platform.clock);
    int failures = 0;
    for (int i = 0; i < 300; ++i)
      failures += !state.writeText(kModeFile, i % 2 ? "single" : "multi").ok();
    return failures;
  };
  pid_t writers[2];
  for (pid_t& writer : writers) {
    writer = ::fork();
    if (writer == 0) ::_exit(std::min(writeMany(), 255));
  }
  for (const pid_t writer : writers) {
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes";
  }
  EXPECT_EQ(temporaries(home.supportDir()), std::vector<std::string>{});
}

TEST(CrashSafety, AConcurrentCheckReportAlwaysReads) {
  TempHome home;
  const pid_t writer = ::fork();
  if (writer == 0) writeForever(home);
  int failures = 0;
  for (int i = 0; i < 30; ++i) {
    if (const auto sent = readWholeFile(home.supportDir() + "/sent.json")) {
      failures += !decodeRecords(*sent);
    }
    const auto report = testing::runProgram({TAVRIN_BINARY, "--check"}, home.environment());
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(std::count(report.out.begin(), report.out.end(), '\n'), 4) << report.out;
    EXPECT_EQ(report.err, "");
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tavrin
