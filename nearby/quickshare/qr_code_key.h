// The key a Quick Share QR code hands to a phone. A phone that scans it advertises a token
// derived from the key (or its hidden name sealed with it), so Tavrin knows which phone it
// is; the send then proves it holds the key by signing the session's auth string.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace tavrin::quickshare {

class QrCodeKey {
 public:
  // A fresh P-256 key; none when OpenSSL fails.
  static std::unique_ptr<QrCodeKey> make();
  // This private key (32 bytes, big-endian): known answers.
  static std::unique_ptr<QrCodeKey> makeWith(std::string_view privateKey);
  ~QrCodeKey();
  QrCodeKey(const QrCodeKey&) = delete;
  QrCodeKey& operator=(const QrCodeKey&) = delete;

  // What the code holds: https://quickshare.google/qrcode#key=…
  std::string url() const;
  const std::string& advertisingToken() const { return token_; }

  // Whether what a phone advertises in its EndpointInfo's QR field says it scanned this code:
  // the token itself, or its name sealed with the key (then that name, when it is UTF-8).
  struct Scanned {
    std::optional<std::string> name;
  };
  std::optional<Scanned> recognise(std::string_view qrData) const;

  // The proof for the phone: an ECDSA-SHA256 signature of the auth string, r ‖ s (64 bytes);
  // empty when OpenSSL fails.
  std::string sign(std::string_view authString) const;

 private:
  explicit QrCodeKey(EVP_PKEY* key);
  static std::unique_ptr<QrCodeKey> madeOf(EVP_PKEY* key);  // (null: none)

  EVP_PKEY* key_;
  std::string payload_;  // 00 00, 02 or 03 by y's parity, then x: what the URL carries
  std::string token_;
  std::string nameKey_;
};

}  // namespace tavrin::quickshare
