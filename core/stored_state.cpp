#include "core/stored_state.h"

#include <cmath>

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

bool StoredState::writeText(const std::string& name, const std::string& text) const {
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

bool StoredState::writeMarker(const std::string& name) const {
  return writeText(name, "1");
}

std::vector<SentRecord> StoredState::loadRecords(const std::string& name) const {
  const auto bytes = readWholeFile(pathOf(name), kMaxRecordFileBytes);
  if (!bytes) return {};
  auto records = decodeRecords(*bytes);
  if (!records) return {};
  const double oldest = clock_.now() - kRecordLifetime;
  std::erase_if(*records, [oldest](const SentRecord& r) { return !(r.sentAt > oldest); });
  return std::move(*records);
}

void StoredState::saveRecords(std::vector<SentRecord> records, const std::string& name) const {
  if (records.size() > kMaxRecords) {
    records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(kMaxRecords));
  }
  const auto json = encodeRecords(records);
  if (json) writeFileAtomically(pathOf(name), *json);
}

void StoredState::recordFiles(const std::vector<ShotFile>& files, const std::string& name) const {
  auto records = loadRecords(name);
  const double now = clock_.now();
  for (const auto& file : files) records.push_back({file.url, file.modified, file.size, now});
  saveRecords(std::move(records), name);
}

bool isRecorded(const ShotFile& file, const std::vector<SentRecord>& records) {
  return RecordIndex(records).contains(file);
}

}  // namespace tavrin
