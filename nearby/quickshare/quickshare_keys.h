// Quick Share's cryptography without the connection: the hashes and HKDF it is built on, the
// keys both sides derive from a UKEY2 handshake, and the 4-digit code both show. Bytes are
// held in std::string, as the messages' bytes fields are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::quickshare {

// The phones' mDNS service type: the first 6 bytes of SHA-256("NearbySharing"), in hex.
inline constexpr char kServiceType[] = "_FC9F5ED42C8A._tcp";

std::string sha256(std::string_view data);
std::string sha512(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
// HKDF with SHA-256 (RFC 5869); empty when OpenSSL fails.
std::string hkdfSha256(std::string_view key, std::string_view salt, std::string_view info,
                       std::size_t length);

// What one direction of the secure channel encrypts and signs with (32 bytes each).
struct DirectionKeys {
  std::string encryption;
  std::string signing;
};

// The keys of a session: the auth string (whose code the people compare) and each side's
// direction keys; the client (Tavrin) sends with `client` and reads with `server`.
struct SessionKeys {
  std::string auth;
  DirectionKeys client;
  DirectionKeys server;
};

// From DHS (SHA-256 of the ECDH shared secret's x) and the two handshake messages as sent
// (serialized Ukey2Message, without their length prefix).
SessionKeys deriveSessionKeys(std::string_view dhs, std::string_view clientInit,
                              std::string_view serverInit);

// The code both sides show for an auth string: four digits.
std::string confirmationCode(std::string_view auth);

}  // namespace tavrin::quickshare
