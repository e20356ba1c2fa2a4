// What a Quick Share device says of itself: the mDNS instance name (its endpoint id) and the
// EndpointInfo in its TXT record (kind of device, name when visible, and TLVs: the QR code's
// token). Read with bounds from what the network sends; and Tavrin's own, to send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::quickshare {

enum class DeviceType {
  unknown = 0,
  phone = 1,
  tablet = 2,
  laptop = 3,
  car = 4,
  foldable = 5,
  xr = 6
};

struct EndpointInfo {
  DeviceType type = DeviceType::unknown;
  std::optional<std::string> name;  // UTF-8; none when the device keeps it hidden
  std::string qrData;               // TLV 1: the advertising token (or the name, encrypted)
  int vendor = 0;                   // TLV 2: 1 for Samsung
};

// An EndpointInfo's bytes; nothing when they are too short, a length points past their end,
// or the name is not UTF-8.
std::optional<EndpointInfo> readEndpointInfo(std::string_view bytes);
// Tavrin's own: visible, with its name (cut to what fits) and 16 random bytes (the salt and
// the metadata key, which nothing checks).
std::string endpointInfo(DeviceType type, std::string_view name, std::string_view random16);

// The 4-character endpoint id in an mDNS instance name (URL-safe base64 of 10 bytes); nothing
// when the name is not a Quick Share one.
std::optional<std::string> endpointIdOfInstance(std::string_view instanceName);

// URL-safe base64 without padding, both ways (decoding refuses anything else).
std::string base64Url(std::string_view bytes);
std::optional<std::string> fromBase64Url(std::string_view text);

}  // namespace tavrin::quickshare
