// The JSON messages of the LocalSend protocol (version 2): what this computer says of itself,
// what a device says of itself, and the upload's preparation. Everything a device sends is
// read with a size bound and checked; what does not fit is refused, never guessed at.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace tavrin {

inline constexpr std::uint16_t kLocalSendPort = 53317;
inline constexpr const char* kLocalSendMulticastGroup = "224.0.0.167";
inline constexpr const char* kLocalSendVersion = "2.1";
// Larger answers are refused: a device's description or a preparation's answer for a few
// hundred files is a few kilobytes.
inline constexpr size_t kMaxLocalSendMessageBytes = 256 * 1024;

// A device, as it describes itself in an announcement, a reply or a registration.
struct LocalSendDevice {
  std::string alias;
  std::string version;
  std::string deviceModel;  // may be empty
  std::string deviceType;   // mobile, desktop, web, headless or server (unknown: desktop)
  std::string fingerprint;
  std::uint16_t port = kLocalSendPort;
  bool https = true;
  bool download = false;
  bool announce = false;  // an announcement, which asks for an answer
  bool operator==(const LocalSendDevice&) const = default;
};

// This computer as it describes itself: the alias is the computer's name.
struct LocalSendSelf {
  std::string alias;
  std::string deviceModel;
  std::string fingerprint;
  std::uint16_t port = kLocalSendPort;
  bool https = true;  // this computer always serves HTTPS; a test device may not
};

// What this computer says of itself: with "announce" for the multicast group (true: an
// announcement, false: the reply to one), without it for /register and /info.
std::string selfDescription(const LocalSendSelf& self, std::optional<bool> announce);

// A device's description, or nothing when it is not one: not a JSON object, over the size
// bound, without an alias or a fingerprint, or with a port or protocol out of range.
std::optional<LocalSendDevice> readDeviceDescription(std::string_view json);

// One file offered in a preparation.
struct LocalSendFile {
  std::string id;
  std::string fileName;  // the name alone, no folder
  std::int64_t size = 0;
  std::string fileType;  // the MIME type
  std::string sha256;    // lower-case hex
  double modified = 0;   // seconds since 1970, UTC
};

// The body of POST /api/localsend/v2/prepare-upload.
std::string prepareUploadRequest(const LocalSendSelf& self,
                                 const std::vector<LocalSendFile>& files);

// The answer to a preparation: the session and a token for each accepted file.
struct PreparedUpload {
  std::string sessionId;
  std::map<std::string, std::string> tokens;  // file id → token
};

// The answer of a 200 to the preparation, or nothing when it is not one. Only files that were
// offered count: a token for any other id makes the whole answer unusable.
std::optional<PreparedUpload> readPreparedUpload(std::string_view json,
                                                 const std::set<std::string>& offeredIds);

// "2026-12-31T16:00:00.123Z": a time as the metadata's `modified` gives it.
std::string iso8601Utc(double secondsSince1970);

// What a device's answer with an HTTP status other than 200 means for a send.
Status localSendRefusal(int httpStatus);

}  // namespace tavrin
