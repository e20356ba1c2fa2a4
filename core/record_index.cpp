/*
 * Groups the records by canonical path once, so a lookup hashes one path and compares only the
 * sizes and times stored under it.
 */
#include "core/record_index.h"

#include <cmath>

#include "core/unicode_text.h"

namespace tavrin {

RecordIndex::RecordIndex(const std::vector<SentRecord>& records) {
  for (const auto& record : records) {
    // A path recorded twice keeps both entries, and a match with either counts.
    byPath_[canonicalForm(record.path)].push_back({record.size, record.modified});
  }
}

bool RecordIndex::contains(const ShotFile& file) const {
  if (byPath_.empty()) return false;
  const auto it = byPath_.find(canonicalForm(file.url));
  if (it == byPath_.end()) return false;
  for (const auto& version : it->second) {
    if (version.size == file.size && std::fabs(version.modified - file.modified) < 1.0) return true;
  }
  return false;
}

}  // namespace tavrin
