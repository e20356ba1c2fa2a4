// The support directory and every file in it: settings, markers and record files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "core/sent_record.h"
#include "core/shot_file.h"
#include "core/status.h"
#include "platform/system_services.h"

namespace tavrin {

inline constexpr const char* kSentRecords = "sent.json";
inline constexpr const char* kPromptedRecords = "prompted.json";
inline constexpr const char* kMinutesFile = "minutes.txt";
inline constexpr const char* kModeFile = "mode.txt";
inline constexpr const char* kFolderFile = "folder.txt";
inline constexpr const char* kWelcomedMarker = "welcomed.txt";
inline constexpr const char* kLoginMarker = "login-registered.txt";

inline constexpr double kDefaultMinutes = 5;
inline constexpr double kMaxMinutes = 120;
inline constexpr size_t kMaxRecords = 500;
inline constexpr double kRecordLifetime = 86400;  // seconds

// The most a settings file or a record file can hold, as written: a text setting is at most a
// path (with white space around it); a record file is never written larger than it may be
// read, however many files a batch range holds. A larger file reads as unreadable, so a
// runaway one costs nothing.
inline constexpr size_t kMaxSettingBytes = 64 * 1024;
inline constexpr size_t kMaxRecordFileBytes = kMaxReadBytes;

// Nothing is cached: every call reads or writes the files afresh.
class StoredState {
 public:
  StoredState(const SystemServices& system, const Clock& clock) : system_(system), clock_(clock) {}

  // The support directory, created (with its parents) when missing; its path is returned
  // whether or not the creation succeeded.
  std::string supportDir() const;
  std::string pathOf(const std::string& name) const;

  // The batch range in minutes: above 0 and at most 120; 5 when missing or not a positive
  // number.
  double minutesSetting() const;

  // A settings file as trimmed UTF-8 text; nothing when missing, unreadable or not UTF-8.
  std::optional<std::string> readTrimmedText(const std::string& name) const;
  // Atomic UTF-8 write of the whole text; on failure the former content stays.
  Status writeText(const std::string& name, const std::string& text) const;

  bool markerExists(const std::string& name) const;
  Status writeMarker(const std::string& name) const;

  // Records of the last 24 hours, oldest first; empty when the file is missing or invalid.
  std::vector<SentRecord> loadRecords(const std::string& name) const;
  // The same, but nothing when the file is there and cannot be read.
  std::optional<std::vector<SentRecord>> readRecords(const std::string& name) const;
  // Keeps the last 500 records, and beyond them every record of the last 120 minutes (the
  // longest batch range); a failed write leaves the former content.
  Status saveRecords(std::vector<SentRecord> records, const std::string& name) const;
  // Appends a record for each file (one timestamp for the call) and saves. A record file that
  // is there but cannot be read is set aside first (setAside), never written over.
  Status recordFiles(const std::vector<ShotFile>& files, const std::string& name) const;

  const SystemServices& system() const { return system_; }
  const Clock& clock() const { return clock_; }

 private:
  const SystemServices& system_;
  const Clock& clock_;
};

// The batch range that the content of minutes.txt stands for: above 0 and at most 120; 5 when
// it is not UTF-8 or not a positive number.
double batchRangeFromText(std::string_view bytes);

// Same path (canonically equivalent Unicode counts as equal), same size, and modification
// times less than 1 second apart.
bool isRecorded(const ShotFile& file, const std::vector<SentRecord>& records);

}  // namespace tavrin
