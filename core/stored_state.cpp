#include "core/stored_state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/file_io.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/record_file.h"
#include "core/record_index.h"
#include "core/unicode_text.h"

namespace tavrin {

std::string StoredState::supportDir() const {
  const std::string dir = joinPath(system_.applicationSupportDirectory(), "Pelmora");
  createDirectories(dir);  // a failure only means that reads find nothing
  return dir;
}

std::string StoredState::pathOf(const std::string& name) const {
  return joinPath(supportDir(), name);
}

namespace {

// A setting's text: valid UTF-8, trimmed at both ends; nothing otherwise. A byte-order mark
// that some editors put first is not part of the text.
std::optional<std::string> settingText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (!isValidUtf8(bytes)) return std::nullopt;
  return trimWhitespace(bytes);
}

}  // namespace

std::optional<std::string> StoredState::readTrimmedText(const std::string& name) const {
  const auto bytes = readWholeFile(pathOf(name), kMaxSettingBytes);
  return bytes ? settingText(*bytes) : std::nullopt;
}

Status StoredState::writeText(const std::string& name, const std::string& text) const {
  return writeFileAtomically(pathOf(name), text);
}

double StoredState::minutesSetting() const {
  const auto bytes = readWholeFile(pathOf(kMinutesFile), kMaxSettingBytes);
  return bytes ? batchRangeFromText(*bytes) : kDefaultMinutes;
}

double batchRangeFromText(std::string_view bytes) {
  const auto text = settingText(bytes);
  const auto number = text ? parseCNumber(*text) : std::nullopt;
  if (!number || !(*number > 0)) return kDefaultMinutes;
  return std::fmin(*number, kMaxMinutes);
}

bool StoredState::markerExists(const std::string& name) const {
  return pathExists(pathOf(name));
}

Status StoredState::writeMarker(const std::string& name) const {
  return writeText(name, "1");
}

std::optional<std::vector<SentRecord>> StoredState::readRecords(const std::string& name) const {
  const std::string path = pathOf(name);
  const auto bytes = readWholeFile(path, kMaxRecordFileBytes);
  if (!bytes) {
    if (pathExists(path)) return std::nullopt;
    return std::vector<SentRecord>{};
  }
  auto records = decodeRecords(*bytes);
  if (!records) return std::nullopt;
  const double oldest = clock_.now() - kRecordLifetime;
  std::erase_if(*records, [oldest](const SentRecord& r) { return !(r.sentAt > oldest); });
  return records;
}

std::vector<SentRecord> StoredState::loadRecords(const std::string& name) const {
  return readRecords(name).value_or(std::vector<SentRecord>{});
}

Status StoredState::saveRecords(std::vector<SentRecord> records, const std::string& name) const {
  if (records.size() > kMaxRecords) {
    // The oldest go first, but never a record of the longest batch range: its file can still
    // be in a batch, and dropping its record would offer a file just sent as unsent.
    const double stillCounts = clock_.now() - kMaxMinutes * 60;
    size_t excess = records.size() - kMaxRecords;
    std::erase_if(records, [&](const SentRecord& r) {
      if (excess == 0 || !(r.sentAt < stillCounts)) return false;
      --excess;
      return true;
    });
  }
  auto json = encodeRecords(records);
  // A path that is not UTF-8 never comes from the scan.
  if (!json) return Status(Reason::failed, "a record that JSON cannot hold");
  // Only a range of hundreds of thousands of files comes near the bound: then its oldest
  // records go, so that the file stays one the next read takes.
  if (json->size() > kMaxRecordFileBytes) {
    std::stable_sort(records.begin(), records.end(),
                     [](const SentRecord& a, const SentRecord& b) { return a.sentAt < b.sentAt; });
  }
  while (json->size() > kMaxRecordFileBytes && !records.empty()) {
    const size_t keep = records.size() / 10 * 9;
    records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(keep));
    json = encodeRecords(records);
  }
  return writeFileAtomically(pathOf(name), *json);
}

Status StoredState::recordFiles(const std::vector<ShotFile>& files, const std::string& name) const {
  auto readable = readRecords(name);
  // A file that cannot be read is kept aside, not written over: its records are not lost.
  // (Anything else in its place, a folder say, is left alone, and the write fails.)
  std::error_code error;
  if (!readable && std::filesystem::is_regular_file(pathOf(name), error) &&
      !setAside(pathOf(name))) {
    return Status(Reason::failed, "the unreadable file could not be set aside", name);
  }
  auto records = std::move(readable).value_or(std::vector<SentRecord>{});
  const double now = clock_.now();
  for (const auto& file : files) records.push_back({file.url, file.modified, file.size, now});
  return saveRecords(std::move(records), name);
}

bool isRecorded(const ShotFile& file, const std::vector<SentRecord>& records) {
  return RecordIndex(records).contains(file);
}

}  // namespace tavrin
