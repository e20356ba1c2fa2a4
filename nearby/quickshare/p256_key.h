// P-256 keys as the handshake and the QR code use them, through OpenSSL 3: a fresh one, one
// from its private scalar (known answers), one from a peer's public point, and a key's point.
#pragma once

#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace tavrin::quickshare {

// Each returns a key the caller frees (EVP_PKEY_free), or null when OpenSSL fails or the
// input is no P-256 key.
EVP_PKEY* freshP256Key();
// From the private scalar: 32 bytes, big-endian.
EVP_PKEY* p256KeyFromScalar(std::string_view scalar);
// From a public point, uncompressed (04 ‖ x ‖ y): checked to be on the curve.
EVP_PKEY* p256PublicKey(std::string_view point);

// A key's public point, uncompressed (65 bytes); empty when it has none.
std::string p256PublicPoint(EVP_PKEY* key);

}  // namespace tavrin::quickshare
