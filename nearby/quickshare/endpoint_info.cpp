/*
 * Reads the bytes a device advertises into an EndpointInfo, builds the same layout for sending,
 * and takes the endpoint id out of an mDNS instance name. The readers give nothing at the first
 * length or value that does not fit, and copy what they keep, so a result does not depend on the
 * caller's buffer. An instance name passes through fromBase64Url before its bytes are compared. No
 * state is held between calls.
 */
#include "nearby/quickshare/endpoint_info.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace tavrin::quickshare {
namespace {

constexpr std::size_t kFixedBytes = 17;  // the first byte, the salt and the metadata key
constexpr std::size_t kMaxNameBytes = 96;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

bool alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string base64Url(std::string_view bytes) {
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char byte : bytes) {
    bits = bits << 8 | static_cast<unsigned char>(byte);
    held += 8;
    // Only the low held bits still count; older ones were written already and may shift out at the
    // top. The byte 0xff gives 63 here, an underscore, and leaves 2 bits.
    while (held >= 6) {
      held -= 6;
      out.push_back(kAlphabet[(bits >> held) & 0x3f]);
    }
  }
  // Zeros fill the last character from the right: the 2 bits left of 0xff become 110000, 48, so
  // the whole text is _w.
  if (held > 0) out.push_back(kAlphabet[(bits << (6 - held)) & 0x3f]);
  return out;
}

std::optional<std::string> fromBase64Url(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;  // no length leaves one character over
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int value = sextet(c);
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  // Two characters carry 12 bits for one byte, so 4 are left: _w decodes to 0xff, but _x is
  // refused.
  if ((bits & ((1u << held) - 1)) != 0) return std::nullopt;  // stray bits: not canonical
  return out;
}

std::optional<EndpointInfo> readEndpointInfo(std::string_view bytes) {
  if (bytes.size() < kFixedBytes) return std::nullopt;
  const auto first = static_cast<unsigned char>(bytes[0]);
  EndpointInfo info;
  // Bits 1 to 3: a first byte of 0x06 gives 3, a laptop. The value 7 has no enumerator and becomes
  // unknown.
  const int type = (first >> 1) & 0x07;
  info.type = type <= 6 ? static_cast<DeviceType>(type) : DeviceType::unknown;
  const bool hidden = first & 0x10;
  std::size_t at = kFixedBytes;
  // A hidden device sends no length byte either: its TLVs start at byte 17.
  if (!hidden) {
    if (at >= bytes.size()) return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(bytes[at++]);
    if (length > bytes.size() - at) return std::nullopt;
    const std::string_view name = bytes.substr(at, length);
    if (!isValidUtf8(name)) return std::nullopt;
    info.name = std::string(name);
    at += length;
  }
  // Type, length, value; an unknown type is skipped, a cut one ends the reading.
  while (bytes.size() - at >= 2) {
    const int tag = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = static_cast<unsigned char>(bytes[at + 1]);
    at += 2;
    // Compared by subtraction, which cannot wrap, since at never passes the size.
    if (length > bytes.size() - at) return std::nullopt;
    const std::string_view value = bytes.substr(at, length);
    if (tag == 1) info.qrData = std::string(value);
    if (tag == 2 && length == 1) info.vendor = static_cast<unsigned char>(value[0]);
    at += length;
  }
  return info;
}

std::string endpointInfo(DeviceType type, std::string_view name, std::string_view random16) {
  std::string out(1, static_cast<char>(static_cast<int>(type) << 1));  // version 0, visible
  out.append(random16.substr(0, 16));
  // Too few random bytes are filled up with zeros, so the name's length stays at byte 17, where
  // readEndpointInfo expects it.
  out.resize(kFixedBytes, '\0');
  // Cut at a character's boundary.
  std::size_t length = std::min(name.size(), kMaxNameBytes);
  // With 95 ASCII letters and a two-byte character, the cut at 96 would split the character, so it
  // moves back to 95.
  while (length > 0 && length < name.size() &&
         (static_cast<unsigned char>(name[length]) & 0xc0) == 0x80) {
    --length;
  }
  out.push_back(static_cast<char>(length));
  out.append(name.substr(0, length));
  return out;
}

std::optional<std::string> endpointIdOfInstance(std::string_view instanceName) {
  const auto bytes = fromBase64Url(instanceName);
  if (!bytes || bytes->size() != 10) return std::nullopt;
  const std::string& b = *bytes;
  if (static_cast<unsigned char>(b[0]) != 0x23)
    return std::nullopt;  // version 1, P2P point to point
  if (static_cast<unsigned char>(b[5]) != 0xFC || static_cast<unsigned char>(b[6]) != 0x9F ||
      static_cast<unsigned char>(b[7]) != 0x5E) {
    return std::nullopt;  // another service's
  }
  const std::string id = b.substr(1, 4);
  for (const char c : id) {
    if (!alphanumeric(c)) return std::nullopt;
  }
  return id;
}

}  // namespace tavrin::quickshare
