// The client side of a UKEY2 handshake (P-256, SHA-512 commitment), as a Quick Share sender
// runs it: ClientInit, the phone's ServerInit, ClientFinish, then the session's keys. Only the
// messages; the connection sends them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nearby/quickshare/quickshare_keys.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tavrin::quickshare {

class Ukey2Client {
 public:
  // A fresh key and random; none when OpenSSL fails.
  static std::unique_ptr<Ukey2Client> start();
  // This private key (32 bytes, big-endian) and random (32 bytes): a known transcript.
  static std::unique_ptr<Ukey2Client> startWith(std::string_view privateKey,
                                                std::string_view random);
  ~Ukey2Client();
  Ukey2Client(const Ukey2Client&) = delete;
  Ukey2Client& operator=(const Ukey2Client&) = delete;

  // The messages to send, each a whole Ukey2Message (without the length prefix).
  const std::string& clientInit() const { return clientInit_; }
  const std::string& clientFinish() const { return clientFinish_; }

  // The session's keys from the phone's ServerInit, as received; nothing when it is not one
  // this client can accept (an alert, another version or cipher, a bad random or a key not
  // on the curve), with what was wrong in `why`.
  std::optional<SessionKeys> finish(std::string_view serverInit, std::string* why) const;

 private:
  Ukey2Client(EVP_PKEY* key, std::string_view random);

  EVP_PKEY* key_;
  std::string clientInit_;
  std::string clientFinish_;
};

// A P-256 coordinate as the messages carry it: minimal two's complement, big-endian (a
// leading 00 when the top bit is set). And back to 32 bytes: nothing when it cannot be one.
std::string signedCoordinate(std::string_view coordinate);
std::optional<std::string> unsignedCoordinate(std::string_view value);

}  // namespace tavrin::quickshare
