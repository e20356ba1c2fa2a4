#include "core/record_file.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/unicode_text.h"

namespace tavrin {
namespace {

// A finite number (a literal beyond the range of a double reads as infinite and is refused,
// since no writer could write it back).
std::optional<double> finite(double number) {
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// Any JSON spelling of a whole number that fits a signed 64-bit integer (7, 7.0, 7e0).
std::optional<std::int64_t> wholeNumber(double d) {
  // 2^63 itself is out of range, so the upper bound is strict.
  if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(d);
}

struct Number {
  double value = 0;
  std::optional<std::int64_t> integer;  // when the literal stands for a whole int64
};

// A JSON number literal (already checked by the parser) read as the writer's library reads
// it: an integer literal as an integer when it fits 64 bits, otherwise as the nearest double.
Number numberFromLiteral(std::string_view literal) {
  const char* first = literal.data();
  const char* last = first + literal.size();
  if (literal.find_first_of(".eE") == std::string_view::npos) {
    if (literal[0] == '-') {
      std::int64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc()) return {static_cast<double>(n), n};
    } else {
      std::uint64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc()) {
        const bool fits = n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return {static_cast<double>(n),
                fits ? std::optional<std::int64_t>(static_cast<std::int64_t>(n)) : std::nullopt};
      }
    }
  }
  double d = 0;
  if (std::from_chars(first, last, d).ec == std::errc::result_out_of_range) {
    // Beyond a double's range: towards zero for a negative exponent, else infinite.
    const bool tiny = literal.find("e-") != std::string_view::npos ||
                      literal.find("E-") != std::string_view::npos;
    d = std::copysign(tiny ? 0.0 : HUGE_VAL, literal[0] == '-' ? -1.0 : 1.0);
  }
  return {d, wholeNumber(d)};
}

// Reads the records straight from the parser's events, without building a document: the
// record files are read on every scan. (nlohmann-json's own event parser, which would spare the
// number reader above, took 2.5 times as long on 500 records: 0.46 ms against 0.19 ms, a
// third more for a scan of a thousand files.) A field named twice takes its last value, members of
// other names are skipped whatever they hold, and anything but an array of objects with the
// four fields in their types fails the whole file.
class RecordReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordReader> {
 public:
  std::vector<SentRecord> records;

  bool Default() { return scalar(Value{}); }  // null, true, false
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const Number n = numberFromLiteral(std::string_view(text, length));
    return scalar(Value{finite(n.value), n.integer, std::nullopt});
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    std::string_view value(text, length);
    // An escaped lone surrogate ("\udc00") decodes to bytes that are no UTF-8.
    if (!isValidUtf8(value)) return false;
    return scalar(Value{std::nullopt, std::nullopt, std::string(value)});
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view name(text, length);
    if (!isValidUtf8(name)) return false;
    if (depth_ == 2) field_ = fieldNamed(name);
    return true;
  }
  bool StartObject() {
    if (depth_ == 0) return false;  // the file must be an array
    if (depth_ == 1) current_ = Record{};
    if (depth_ == 2) set(Value{});  // an object where a field's value should be
    ++depth_;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (--depth_ != 1) return true;
    const Record& r = current_;
    if (!r.path || !r.modified || !r.size || !r.sentAt) return false;
    records.push_back(SentRecord{*r.path, *r.modified, *r.size, *r.sentAt});
    return true;
  }
  bool StartArray() {
    if (depth_ == 1) return false;  // an element that is not an object
    if (depth_ == 2) set(Value{});
    ++depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return true;
  }

 private:
  enum class Field { other, path, modified, size, sentAt };
  struct Value {
    std::optional<double> number;  // finite
    std::optional<std::int64_t> integer;
    std::optional<std::string> text;
  };
  struct Record {
    std::optional<std::string> path;
    std::optional<double> modified;
    std::optional<std::int64_t> size;
    std::optional<double> sentAt;
  };

  static Field fieldNamed(std::string_view name) {
    if (name == "path") return Field::path;
    if (name == "modified") return Field::modified;
    if (name == "size") return Field::size;
    if (name == "sentAt") return Field::sentAt;
    return Field::other;
  }
  bool scalar(Value value) {
    if (depth_ <= 1) return false;  // a top level or an element that is not an object
    if (depth_ == 2) set(std::move(value));
    return true;
  }
  void set(Value value) {
    switch (field_) {
      case Field::path:
        current_.path = std::move(value.text);
        break;
      case Field::modified:
        current_.modified = value.number;
        break;
      case Field::size:
        current_.size = value.integer;
        break;
      case Field::sentAt:
        current_.sentAt = value.number;
        break;
      case Field::other:
        break;
    }
  }

  int depth_ = 0;
  Field field_ = Field::other;
  Record current_;
};

}  // namespace

std::optional<std::vector<SentRecord>> decodeRecords(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  // The parser would take a NUL byte for the end of the text; JSON has no place for one.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  RecordReader reader;
  rapidjson::MemoryStream stream(text.data(), text.size());
  // Strings are checked to be UTF-8 by the reader, which also catches escaped lone
  // surrogates that the parser's own check would let through.
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  if (rapidjson::Reader().Parse<kFlags>(stream, reader).IsError()) return std::nullopt;
  return std::move(reader.records);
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
