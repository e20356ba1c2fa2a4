// The JSON form of sent.json and prompted.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sent_record.h"

namespace tavrin {

// Decodes a record file; nothing when any part of it is not a valid record.
std::optional<std::vector<SentRecord>> decodeRecords(std::string_view json);

// Compact JSON, members in the order path, modified, size, sentAt; nothing when a record
// cannot be represented (a path that is not UTF-8, a number that is not finite).
std::optional<std::string> encodeRecords(const std::vector<SentRecord>& records);

}  // namespace tavrin
