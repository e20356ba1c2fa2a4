/*
 * Writes this computer's description and its offer of files as JSON text, and reads a device's
 * JSON back into structs, or into nothing when it does not fit. Writing goes through selfInfo()
 * and dumped(). Reading starts in parsedObject(), which bounds and parses the text, and goes on to
 * textField() and boolField(), which check one value at a time; a value of the wrong type in a
 * field that is read refuses the whole message. An answer that is only an HTTP status becomes a
 * Status here too. No state is kept between calls.
 */
#include "nearby/localsend/localsend_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

using nlohmann::json;

// Bounds for what a device says of itself, far above what a real one sends.
constexpr size_t kMaxTextBytes = 256;
constexpr size_t kMaxFingerprintBytes = 128;
// Bounds the session id as well as each file's token.
constexpr size_t kMaxTokenBytes = 1024;

// Without the replace handler, dump() throws on text that is not valid UTF-8, and a file name on
// Linux may be any bytes.
std::string dumped(const json& value) {
  // A file name that is not valid UTF-8 gets U+FFFD where the bytes do not fit.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Nothing means refuse the message; an empty string means an optional field was absent or null. A
// required field must be there and not empty. The bound counts bytes, not characters.
std::optional<std::string> textField(const json& object, const char* key, size_t maxBytes,
                                     bool required) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required) return std::nullopt;
    return std::string();
  }
  if (!it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  if (text.size() > maxBytes) return std::nullopt;
  if (required && text.empty()) return std::nullopt;
  // No control characters: names are shown, and a line break would be taken for two.
  for (char& c : text) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as é would be
    // negative, so below 0x20, and would be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

// The size is checked before parsing, so an oversized text costs no parse. With exceptions off,
// bad JSON comes back as a discarded value instead of a throw.
std::optional<json> parsedObject(std::string_view text) {
  if (text.size() > kMaxLocalSendMessageBytes) return std::nullopt;
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// Only ever clears *ok, never sets it: a caller starts with true, reads several fields with the
// same flag and checks it once at the end.
bool boolField(const json& object, const char* key, bool fallback, bool* ok) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) *ok = false;
  return it->is_boolean() ? it->get<bool>() : fallback;
}

json selfInfo(const LocalSendSelf& self) {
  return json{{"alias", self.alias},
              {"version", kLocalSendVersion},
              {"deviceModel", self.deviceModel},
              {"deviceType", "desktop"},
              {"fingerprint", self.fingerprint},
              {"port", self.port},
              {"protocol", self.https ? "https" : "http"},
              {"download", false}};
}

}  // namespace

std::string selfDescription(const LocalSendSelf& self, std::optional<bool> announce) {
  json info = selfInfo(self);
  if (announce) info["announce"] = *announce;
  return dumped(info);
}

std::optional<LocalSendDevice> readDeviceDescription(std::string_view text) {
  const auto object = parsedObject(text);
  if (!object) return std::nullopt;
  LocalSendDevice device;
  const auto alias = textField(*object, "alias", kMaxTextBytes, true);
  const auto fingerprint = textField(*object, "fingerprint", kMaxFingerprintBytes, true);
  const auto version = textField(*object, "version", kMaxTextBytes, false);
  const auto model = textField(*object, "deviceModel", kMaxTextBytes, false);
  const auto type = textField(*object, "deviceType", kMaxTextBytes, false);
  const auto protocol = textField(*object, "protocol", kMaxTextBytes, false);
  // The optional fields count here too: absent, they are empty strings, but a number or an
  // overlong text in one of them refuses the device.
  if (!alias || !fingerprint || !version || !model || !type || !protocol) return std::nullopt;
  device.alias = *alias;
  device.fingerprint = *fingerprint;
  device.version = version->empty() ? "1.0" : *version;
  device.deviceModel = *model;
  device.deviceType = *type;
  if (device.deviceType != "mobile" && device.deviceType != "web" &&
      device.deviceType != "headless" && device.deviceType != "server") {
    device.deviceType = "desktop";  // as the LocalSend app reads an unknown type
  }
  // An absent protocol keeps the struct's default, HTTPS. The comparison is exact, so "HTTP" in
  // capitals is refused.
  if (*protocol == "http") {
    device.https = false;
  } else if (!protocol->empty() && *protocol != "https") {
    return std::nullopt;
  }
  const auto port = object->find("port");
  if (port != object->end() && !port->is_null()) {
    // The range is checked on the JSON number, before it is narrowed: 65537 cast to 16 bits would
    // pass for port 1. An absent port keeps the default, kLocalSendPort.
    if (!port->is_number_integer() || *port < 1 || *port > 65535) return std::nullopt;
    device.port = static_cast<std::uint16_t>(port->get<int>());
  }
  bool ok = true;
  device.download = boolField(*object, "download", false, &ok);
  device.announce = boolField(*object, "announce", false, &ok);
  if (!ok) return std::nullopt;
  return device;
}

std::string iso8601Utc(double secondsSince1970) {
  // Before 1970 or after 9999 is no file's time: the nearest end stands for it.
  constexpr double kLast = 253402300799.0;  // 9999-12-31T23:59:59Z
  // NaN and the infinities become 0 as well; converting them to time_t would be undefined.
  if (!std::isfinite(secondsSince1970) || secondsSince1970 < 0) secondsSince1970 = 0;
  secondsSince1970 = std::min(secondsSince1970, kLast);
  const auto whole = static_cast<std::time_t>(secondsSince1970);
  // Cut off, not rounded: 1.9996 gives 999 ms in second 1, where rounding would give 1000 and need
  // a carry into the seconds.
  const int millis =
      std::clamp(static_cast<int>((secondsSince1970 - static_cast<double>(whole)) * 1000), 0, 999);
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

std::string prepareUploadRequest(const LocalSendSelf& self,
                                 const std::vector<LocalSendFile>& files) {
  // Made an object from the start, so that an empty list is written as {} and not null. The files
  // are keyed by id: two with the same id would leave only the later one.
  json offered = json::object();
  for (const LocalSendFile& file : files) {
    offered[file.id] =
        json{{"id", file.id},         {"fileName", file.fileName},
             {"size", file.size},     {"fileType", file.fileType},
             {"sha256", file.sha256}, {"metadata", {{"modified", iso8601Utc(file.modified)}}}};
  }
  return dumped(json{{"info", selfInfo(self)}, {"files", offered}});
}

// Fewer tokens than files is a valid answer: LocalSendUpload skips a file without one. An empty
// "files" object is valid too and means that none was accepted.
std::optional<PreparedUpload> readPreparedUpload(std::string_view text,
                                                 const std::set<std::string>& offeredIds) {
  const auto object = parsedObject(text);
  if (!object) return std::nullopt;
  const auto session = textField(*object, "sessionId", kMaxTokenBytes, true);
  const auto files = object->find("files");
  if (!session || files == object->end() || !files->is_object()) return std::nullopt;
  PreparedUpload prepared;
  prepared.sessionId = *session;
  for (auto it = files->begin(); it != files->end(); ++it) {
    if (!offeredIds.count(it.key()) || !it->is_string()) return std::nullopt;
    // Kept byte for byte, not read with textField(), which would turn control characters into
    // spaces: the token goes back to the device with its file.
    const std::string token = it->get<std::string>();
    if (token.empty() || token.size() > kMaxTokenBytes) return std::nullopt;
    prepared.tokens[it.key()] = token;
  }
  return prepared;
}

// LocalSendUpload handles 204 and 401 itself when they answer the offer, 401 there meaning that a
// PIN is needed. Those two cases are reached when a file's own upload is answered so.
Status localSendRefusal(int httpStatus) {
  const Reason reason = [httpStatus] {
    switch (httpStatus) {
      case 204:
        return Reason::notWanted;
      case 401:
        return Reason::wrongPin;
      case 403:
        return Reason::refused;
      case 409:
        return Reason::busy;
      case 422:
        return Reason::mismatch;
      case 429:
        return Reason::tooManyTries;
      case 400:
        return Reason::notUnderstood;
      case 500:
        return Reason::peerFailed;
      default:
        return Reason::badAnswer;
    }
  }();
  return Status(reason, "HTTP " + std::to_string(httpStatus));
}

}  // namespace tavrin
