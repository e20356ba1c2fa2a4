#include "core/record_file.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/unicode_text.h"

namespace tavrin {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A finite number (a literal beyond the range of a double reads as infinite and is refused,
// since no writer could write it back).
std::optional<double> asNumber(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// Any JSON spelling of a whole number that fits a signed 64-bit integer (7, 7.0, 7e0).
std::optional<std::int64_t> asInteger(const json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // 2^63 itself is out of range, so the upper bound is strict.
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<SentRecord> decodeRecord(const json& element) {
  if (!element.is_object()) return std::nullopt;
  const json* path = member(element, "path");
  if (path == nullptr || !path->is_string()) return std::nullopt;
  const auto modified = asNumber(member(element, "modified"));
  const auto size = asInteger(member(element, "size"));
  const auto sentAt = asNumber(member(element, "sentAt"));
  if (!modified || !size || !sentAt) return std::nullopt;
  return SentRecord{path->get<std::string>(), *modified, *size, *sentAt};
}

}  // namespace

std::optional<std::vector<SentRecord>> decodeRecords(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_array()) return std::nullopt;  // also a parse failure (discarded value)
  std::vector<SentRecord> records;
  records.reserve(document.size());
  for (const auto& element : document) {
    auto record = decodeRecord(element);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

std::optional<std::string> encodeRecords(const std::vector<SentRecord>& records) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& record : records) {
    if (!isValidUtf8(record.path) || !std::isfinite(record.modified) ||
        !std::isfinite(record.sentAt)) {
      return std::nullopt;
    }
    array.push_back(nlohmann::ordered_json{{"path", record.path},
                                           {"modified", record.modified},
                                           {"size", record.size},
                                           {"sentAt", record.sentAt}});
  }
  return array.dump();
}

}  // namespace tavrin
