// sent.json / prompted.json: the streaming reader agrees with a reading of the whole document,
// what it accepts the writer writes back, and the reader reads the same again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "core/record_file.h"

namespace {

using nlohmann::json;

std::optional<double> number(const json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
    return std::nullopt;
  }
  return it->get<double>();
}

std::optional<std::int64_t> integer(const json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    if (it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return it->get<std::int64_t>();
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (!it->is_number_float()) return std::nullopt;
  const double d = it->get<double>();
  if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(d);
}

// The same rules, applied to a whole parsed document. (This parser would stop at a NUL byte
// and take what came before; the record reader refuses the file.)
std::optional<std::vector<tavrin::SentRecord>> referenceDecode(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const json document = json::parse(text, nullptr, false);
  if (!document.is_array()) return std::nullopt;
  std::vector<tavrin::SentRecord> records;
  for (const auto& element : document) {
    if (!element.is_object()) return std::nullopt;
    const auto path = element.find("path");
    const auto modified = number(element, "modified");
    const auto size = integer(element, "size");
    const auto sentAt = number(element, "sentAt");
    if (path == element.end() || !path->is_string() || !modified || !size || !sentAt) {
      return std::nullopt;
    }
    records.push_back({path->get<std::string>(), *modified, *size, *sentAt});
  }
  return records;
}

// A number written with an exponent beyond a double's range, which the two parsers judge
// differently (the record reader refuses the file; the other reads 0 or infinity).
bool hasHugeExponent(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != 'e' && text[i] != 'E') continue;
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t digits = 0;
    while (j + digits < text.size() && text[j + digits] == '0') ++j;  // leading zeros
    while (j + digits < text.size() && text[j + digits] >= '0' && text[j + digits] <= '9') ++digits;
    if (digits >= 3) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto records = tavrin::decodeRecords(text);
  if (!hasHugeExponent(text) && records != referenceDecode(text)) std::abort();
  if (!records) return 0;
  const auto written = tavrin::encodeRecords(*records);
  if (!written) std::abort();
  const auto again = tavrin::decodeRecords(*written);
  if (!again || *again != *records) std::abort();
  return 0;
}
