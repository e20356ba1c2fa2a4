/*
 * Checks how StoredState reads and writes its settings, markers and record files, using real files
 * in a temporary home. A test plants bytes on disk or lets the state write them, then compares
 * what the state reads back or what lies in the support directory. The age of a record is measured
 * against the test platform's clock, so moving that clock decides which records expire or may be
 * dropped. The isRecorded test needs no files and works on a list in memory.
 */
#include "core/stored_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/file_io.h"
#include "core/record_file.h"
#include "platform/test/test_platform.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::TempHome;
using testing::TestPlatform;

// The order of the members matters: the platform is built from the home's environment, and the
// state from the platform's system and clock. GoogleTest makes a new fixture for each test, so
// nothing on disk carries over from one to the next.
class StoredStateTest : public ::testing::Test {
 protected:
  TempHome home;
  TestPlatform platform{home.environment()};
  StoredState state{platform.system, platform.clock};
  // The clock stands still until a test sets it, so ages such as now() - 86399 are exact and a
  // stored sentAt can be compared for equality.
  double now() const { return platform.clock.now(); }
  std::string support(const std::string& name) const { return home.supportDir() + "/" + name; }
  // Goes round the state on purpose: recordFiles stamps and prunes, so it could not plant expired
  // or backdated records. The encoded result is dereferenced unchecked, so pass only records that
  // can be encoded.
  void writeRecords(const std::string& name, const std::vector<SentRecord>& records) {
    home.write(".local/share/Pelmora/" + name, *encodeRecords(records));
  }
};

TEST_F(StoredStateTest, SupportDirFollowsXdgDataHomeAndIsCreatedOnFirstUse) {
  // Building the state must not touch the disk; the first read of a setting creates the folder.
  EXPECT_FALSE(TempHome::exists(home.supportDir()));
  EXPECT_EQ(state.minutesSetting(), 5);
  EXPECT_TRUE(std::filesystem::is_directory(home.supportDir()));

  auto environment = home.environment();
  environment["XDG_DATA_HOME"] = home.path("data");
  TestPlatform elsewhere(environment);
  EXPECT_EQ(StoredState(elsewhere.system, elsewhere.clock).supportDir(), home.path("data/Pelmora"));
  environment["XDG_DATA_HOME"] = "relative/data";  // not absolute: ignored
  TestPlatform relative(environment);
  EXPECT_EQ(StoredState(relative.system, relative.clock).supportDir(), home.supportDir());
}

// A positive number is capped at 120 and may be a fraction; everything else gives the default of
// 5. Zero and negative numbers are not raised to a minimum but replaced, so "-3" gives 5. "inf" is
// capped to 120, while "1e400", which overflows a double, counts as unreadable and gives 5.
TEST_F(StoredStateTest, MinutesSettingReadsLenientlyAndClamps) {
  const struct {
    const char* content;
    double minutes;
  } cases[] = {
      {"10", 10},
      {"  7\n", 7},
      {"2.5", 2.5},
      {"1e1", 10},
      {"+3", 3},
      {"0x1p3", 8},
      {".5", 0.5},
      {"200", 120},
      {"inf", 120},
      {"INFINITY", 120},
      {"0", 5},
      {"-3", 5},
      {"abc", 5},
      {"10 minutes", 5},
      {"1e400", 5},
      {"", 5},
      {"nan", 5},
      {"-inf", 5},
      {"1,5", 5},
      {"5\n6", 5},
      {"1e-400", 5},
      {"\xff"
       "10",
       5},
      {"\u00a010\u2003", 10},
      {"\xef\xbb\xbf"
       "10",
       10},  // a byte-order mark is not part of the value
      {"\xef\xbb\xbf\xef\xbb\xbf"
       "10",
       5},  // only one
  };
  for (const auto& c : cases) {
    home.write(".local/share/Pelmora/minutes.txt", std::string(c.content, std::strlen(c.content)));
    EXPECT_EQ(state.minutesSetting(), c.minutes) << '"' << c.content << '"';
  }
  // The length is passed because the table's strlen would stop at the NUL and write a plain "10".
  // The four bytes are 1, 0, NUL and 5.
  home.write(".local/share/Pelmora/minutes.txt", std::string("10\0"
                                                             "5",
                                                             4));  // embedded NUL
  EXPECT_EQ(state.minutesSetting(), 5);
}

// The mark has to go before the trimming: it is not white space itself, so in the second case it
// would shield the space behind it.
TEST_F(StoredStateTest, AByteOrderMarkIsNotPartOfATextSetting) {
  home.write(".local/share/Pelmora/mode.txt", "\xef\xbb\xbfsingle\n");
  EXPECT_EQ(state.readTrimmedText("mode.txt"), "single");
  home.write(".local/share/Pelmora/folder.txt", "\xef\xbb\xbf ~/Shots");
  EXPECT_EQ(state.readTrimmedText("folder.txt"), "~/Shots");
}

TEST_F(StoredStateTest, SettingsSurviveWhateverIsOnDisk) {
  home.mkdir(".local/share/Pelmora/minutes.txt");  // a folder in its place
  EXPECT_EQ(state.minutesSetting(), 5);
  // No value at all, which differs from the empty text of an empty file.
  EXPECT_FALSE(state.readTrimmedText("minutes.txt"));

  // A runaway file reads as missing, near what the file can hold, not after gigabytes.
  home.write(".local/share/Pelmora/mode.txt", std::string(kMaxSettingBytes - 6, ' ') + "single");
  // The spaces and the six letters of "single" add up to exactly kMaxSettingBytes, the largest
  // size still read. One byte more, as in the next case, is refused.
  EXPECT_EQ(state.readTrimmedText("mode.txt"), "single");
  home.write(".local/share/Pelmora/folder.txt", std::string(kMaxSettingBytes + 1, ' '));
  EXPECT_FALSE(state.readTrimmedText("folder.txt"));
  home.write(".local/share/Pelmora/sent.json", std::string(kMaxRecordFileBytes + 1, '['));
  EXPECT_TRUE(state.loadRecords(kSentRecords).empty());

  // Short, valid content replaces the oversized one, so that only the missing permission can make
  // the read fail.
  const auto file = home.write(".local/share/Pelmora/folder.txt", "/tmp");
  ::chmod(file.c_str(), 0);
  // Root reads files whatever their mode, so the check holds for ordinary users only.
  if (::geteuid() != 0) {
    EXPECT_FALSE(state.readTrimmedText("folder.txt"));
  }
}

TEST_F(StoredStateTest, WritesAreWholeAndLeaveNoTemporaryFiles) {
  ASSERT_TRUE(state.writeText("mode.txt", "single").ok());
  EXPECT_EQ(TempHome::read(support("mode.txt")), "single");
  ASSERT_TRUE(state.writeText("mode.txt", "multi").ok());
  EXPECT_EQ(TempHome::read(support("mode.txt")), "multi");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.supportDir())) {
    ++entries;
    // Looks at every entry, hidden ones included, so a leftover temporary fails here under
    // whatever name it has.
    EXPECT_EQ(entry.path().filename(), "mode.txt");
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(StoredStateTest, FailedWriteKeepsFormerContent) {
  writeRecords("sent.json", {{"/a.png", 1, 1, now()}});
  const std::string before = TempHome::read(support("sent.json"));
  home.mkdir(".local/share/Pelmora/mode.txt/inside");  // a non-empty folder cannot be replaced
  EXPECT_FALSE(state.writeText("mode.txt", "single").ok());
  EXPECT_TRUE(std::filesystem::is_directory(support("mode.txt")));

  // The support directory turned into a read-only folder: the record file stays as it was.
  if (::geteuid() != 0) {
    ::chmod(home.supportDir().c_str(), 0500);
    // Mode 0500 forbids new entries in the folder but leaves sent.json itself writable. A write
    // that truncated the file in place would therefore succeed and change it, and the comparison
    // below would show that.
    state.recordFiles({{"/b.png", 2, 2}}, kSentRecords);
    EXPECT_EQ(TempHome::read(support("sent.json")), before);
    ::chmod(home.supportDir().c_str(), 0700);
  }
  // A name with a leading dot is taken for a temporary: failed writes must clean up as well.
  std::size_t temporaries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.supportDir())) {
    temporaries += entry.path().filename().string()[0] == '.';
  }
  EXPECT_EQ(temporaries, 0u);
}

TEST_F(StoredStateTest, RecordsLiveTwentyFourHoursStrictly) {
  // The limit is 86400 seconds: a record of exactly that age is gone, one a second younger lives.
  // A time in the future, as after the clock was set back, does not expire a record.
  writeRecords("sent.json", {{"/old.png", 1, 1, now() - 86400},
                             {"/young.png", 1, 1, now() - 86399},
                             {"/future.png", 1, 1, now() + 60}});
  const auto loaded = state.loadRecords(kSentRecords);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].path, "/young.png");
  EXPECT_EQ(loaded[1].path, "/future.png");
  // Loading never writes: the expired record is still in the file.
  EXPECT_NE(TempHome::read(support("sent.json")).find("/old.png"), std::string::npos);
  state.recordFiles({}, kSentRecords);  // an empty list only prunes
  EXPECT_EQ(TempHome::read(support("sent.json")).find("/old.png"), std::string::npos);
  EXPECT_EQ(state.loadRecords(kSentRecords), loaded);
}

// 498 old records and 6 new ones make 504, four over the cap of 500. So /r0 to /r3 go, /r4 to
// /r497 fill places 0 to 493, and the new ones start at 494.
TEST_F(StoredStateTest, RecordFilesAppendsWithOneTimestampAndKeepsTheLast500) {
  std::vector<SentRecord> existing;  // older than any batch range
  for (int i = 0; i < 498; ++i)
    existing.push_back({"/r" + std::to_string(i), 1, i, now() - 3 * 3600});
  writeRecords("prompted.json", existing);
  std::vector<ShotFile> files;
  for (int i = 0; i < 5; ++i) files.push_back({"/new" + std::to_string(i), 100.25 + i, 7});
  files.push_back(files[0]);  // duplicates are recorded twice
  // Moved on so that a timestamp taken before the call would not match now() below.
  platform.clock.set(now() + 1);
  state.recordFiles(files, kPromptedRecords);

  const auto saved = state.loadRecords(kPromptedRecords);
  ASSERT_EQ(saved.size(), 500u);
  EXPECT_EQ(saved.front().path, "/r4");  // the four oldest are gone
  EXPECT_EQ(saved[493].path, "/r497");
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(saved[494 + i], (SentRecord{files[i].url, files[i].modified, 7, now()}));
  }
}

// A batch larger than the cap, or records made within the longest batch range: none of them
// may be dropped, or a file just sent would be offered again as unsent.
TEST_F(StoredStateTest, TheCapNeverDropsARecordABatchCanStillLookAt) {
  std::vector<SentRecord> old;
  for (int i = 0; i < 300; ++i) old.push_back({"/old" + std::to_string(i), 1, 1, now() - 3 * 3600});
  writeRecords("sent.json", old);
  std::vector<ShotFile> batch;
  for (int i = 0; i < 1000; ++i) batch.push_back({"/b" + std::to_string(i), 100, 7});
  // 1300 records are now over the cap, but only the 300 from three hours ago may go. The 1000 of
  // the batch stay, although they alone exceed 500.
  state.recordFiles(batch, kSentRecords);
  auto saved = state.loadRecords(kSentRecords);
  ASSERT_EQ(saved.size(), 1000u) << "the old ones go first, every one of the batch stays";
  EXPECT_EQ(saved.front().path, "/b0");

  platform.clock.set(now() + 60);
  state.recordFiles({{"/next.png", 200, 7}}, kSentRecords);
  saved = state.loadRecords(kSentRecords);
  ASSERT_EQ(saved.size(), 1001u) << "the batch is still within the longest range";
  EXPECT_EQ(saved.front().path, "/b0");

  // The batch is now a minute older than the longest range, so its records lose their protection
  // and 1002 shrink to the newest 500.
  platform.clock.set(now() + kMaxMinutes * 60);
  state.recordFiles({{"/later.png", 300, 7}}, kSentRecords);
  saved = state.loadRecords(kSentRecords);
  ASSERT_EQ(saved.size(), 500u) << "past the longest range the cap holds again";
  EXPECT_EQ(saved.back().path, "/later.png");
}

// What Tavrin writes it reads back, however large the batch: a record file it refused to read
// would offer every file of it again.
TEST_F(StoredStateTest, ABatchOfSixtyFourThousandIsReadBackWhole) {
  std::vector<ShotFile> batch;
  // The long folder name brings each path to over 170 bytes, so that 64000 records pass the 12
  // million bytes checked below.
  const std::string folder = "/home/someone/Pictures/Screenshots/" + std::string(120, 'x') + "/";
  for (int i = 0; i < 64000; ++i)
    batch.push_back({folder + "Screenshot " + std::to_string(i) + ".png", 100.5, 123456});
  ASSERT_TRUE(state.recordFiles(batch, kSentRecords).ok());
  ASSERT_GT(std::filesystem::file_size(support("sent.json")), 12u * 1000 * 1000);
  // Not loadRecords, which gives an empty list for an unreadable file and so could not tell a
  // refusal from having no records.
  const auto saved = state.readRecords(kSentRecords);
  ASSERT_TRUE(saved) << "Tavrin refuses a file it wrote";
  ASSERT_EQ(saved->size(), 64000u);
  EXPECT_EQ(saved->back().path, batch.back().url);
}

TEST_F(StoredStateTest, AnUnreadableRecordFileIsSetAsideBeforeNewRecordsAreWritten) {
  // The first record is complete and the second lacks sentAt: one bad record makes the whole file
  // unreadable, so /a is not salvaged.
  const std::string invalid = R"([{"path":"/a","modified":1,"size":1,"sentAt":)" +
                              std::to_string(now()) + R"(},{"path":"/b","modified":1,"size":1}])";
  // A valid file padded past the read bound cannot be read either.
  const std::string padded =
      *encodeRecords({{"/p", 1, 1, now()}}) + std::string(kMaxRecordFileBytes, ' ');
  // The second pass finds the plain .unreadable name taken by the first, so its file goes to
  // .unreadable.2.
  for (const std::string& unreadable : {invalid, padded}) {
    home.write(".local/share/Pelmora/sent.json", unreadable);
    EXPECT_TRUE(state.loadRecords(kSentRecords).empty());
    state.recordFiles({{"/c.png", 3, 3}}, kSentRecords);
    const auto saved = state.loadRecords(kSentRecords);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].path, "/c.png");
  }
  EXPECT_EQ(TempHome::read(support("sent.json.unreadable")), invalid) << "kept, not lost";
  EXPECT_EQ(TempHome::read(support("sent.json.unreadable.2")), padded) << "and the next one";
}

// However many were set aside before (earlier versions kept up to a thousand), the file that
// cannot be read now is kept, and only the newest few are.
TEST_F(StoredStateTest, SetAsideFilesStayFewAndTheNewestIsNeverLost) {
  home.write(".local/share/Pelmora/sent.json.unreadable", "oldest");
  for (int n = 2; n <= 999; ++n)
    home.write(".local/share/Pelmora/sent.json.unreadable." + std::to_string(n), "old");
  home.write(".local/share/Pelmora/sent.json.unreadable-notes", "not ours");
  home.write(".local/share/Pelmora/sent.json", "damaged now");
  ASSERT_TRUE(state.recordFiles({{"/c.png", 3, 3}}, kSentRecords).ok());
  EXPECT_EQ(state.loadRecords(kSentRecords).size(), 1u);
  size_t aside = 0;
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(home.supportDir())) {
    const std::string name = entry.path().filename().string();
    // The notes file shares the prefix but has no number after it, so it must be neither counted
    // nor removed.
    if (name.rfind("sent.json.unreadable", 0) != 0 || name == "sent.json.unreadable-notes")
      continue;
    ++aside;
    // Found by content, so the test does not depend on which number the file was given.
    kept = kept || TempHome::read(entry.path().string()) == "damaged now";
  }
  EXPECT_TRUE(kept) << "the file that could not be read is lost";
  EXPECT_EQ(aside, static_cast<size_t>(kKeptAside));
  EXPECT_TRUE(TempHome::exists(support("sent.json.unreadable-notes"))) << "not one of ours";
}

TEST(IsRecorded, MatchesPathSizeAndTimeWithinOneSecond) {
  // sentAt is 0, yet the record matches: isRecorded does not look at age, which is left to
  // loading.
  const std::vector<SentRecord> records = {{"/d/Caf\u00e9.png", 100.0, 10, 0}};
  const struct {
    ShotFile file;
    bool recorded;
  } cases[] = {
      {{"/d/Caf\u00e9.png", 100.999, 10}, true},
      {{"/d/Caf\u00e9.png", 99.001, 10}, true},
      {{"/d/Cafe\u0301.png", 100.0, 10}, true},  // canonically equivalent name
      {{"/d/Caf\u00e9.png", 101.0, 10}, false},  // exactly one second apart
      {{"/d/Caf\u00e9.png", 99.0, 10}, false},
      {{"/d/Caf\u00e9.png", 100.0, 11}, false},  // another size
      {{"/d/caf\u00e9.png", 100.0, 10}, false},  // case matters
      {{"/d/Caf\u00e9.png/", 100.0, 10}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRecorded(c.file, records), c.recorded) << c.file.url;
  EXPECT_FALSE(isRecorded({"/d/Caf\u00e9.png", 100.0, 10}, {}));
}

// An empty file and even a folder count as markers. The "1" that writeMarker puts in is never
// needed for the answer.
TEST_F(StoredStateTest, MarkersCountByPresenceAlone) {
  EXPECT_FALSE(state.markerExists(kWelcomedMarker));
  home.write(".local/share/Pelmora/welcomed.txt", "");
  EXPECT_TRUE(state.markerExists(kWelcomedMarker));
  home.mkdir(".local/share/Pelmora/login-registered.txt");
  EXPECT_TRUE(state.markerExists(kLoginMarker));
  ASSERT_TRUE(state.writeMarker("other.txt").ok());
  EXPECT_EQ(TempHome::read(support("other.txt")), "1");
}

}  // namespace
}  // namespace tavrin
