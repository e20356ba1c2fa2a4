/*
 * Wraps OpenSSL's hashes, HMAC and HKDF, and builds a session's keys and its four-digit code on
 * them. The wrappers return an empty string when OpenSSL fails, so a result's length shows whether
 * it worked. deriveSessionKeys() chains HKDF in steps: the shared input gives a common key, that
 * gives one key for each side, and each of those gives a pair.
 */
#include "nearby/quickshare/quickshare_keys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tavrin::quickshare {
namespace {

std::string digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), size);
}

}  // namespace

std::string sha256(std::string_view data) {
  return digest(EVP_sha256(), data);
}

std::string sha512(std::string_view data) {
  return digest(EVP_sha512(), data);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size)) {
    return {};
  }
  return std::string(reinterpret_cast<char*>(out), size);
}

std::string hkdfSha256(std::string_view key, std::string_view salt, std::string_view info,
                       std::size_t length) {
  const std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(
      EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
  if (!kdf) return {};
  const std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(
      EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
  if (!context) return {};
  char digestName[] = "SHA256";
  // OpenSSL takes the octet strings as non-const; it does not write them. No salt is given
  // as none (HashLen zeros, RFC 5869), which OpenSSL refuses as an empty one.
  std::vector<OSSL_PARAM> params = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(key.data()),
                                        key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                        info.size()),
  };
  if (!salt.empty()) {
    params.push_back(OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()));
  }
  // The end marker has to come last, since OpenSSL reads the array up to it; the optional salt is
  // therefore added before.
  params.push_back(OSSL_PARAM_construct_end());
  std::string out(length, '\0');
  if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(out.data()), length,
                     params.data()) != 1) {
    return {};
  }
  return out;
}

SessionKeys deriveSessionKeys(std::string_view dhs, std::string_view clientInit,
                              std::string_view serverInit) {
  // Client first, then server: both ends must join the same bytes in the same order or their keys
  // differ.
  const std::string transcript = std::string(clientInit) + std::string(serverInit);
  SessionKeys keys;
  keys.auth = hkdfSha256(dhs, "UKEY2 v1 auth", transcript, 32);
  // Same input and transcript as the auth value; the salt alone makes the two differ.
  const std::string next = hkdfSha256(dhs, "UKEY2 v1 next", transcript, 32);
  const std::string d2dSalt = sha256("D2D");
  const std::string messageSalt = sha256("SecureMessage");
  const auto direction = [&](const char* side) {
    const std::string d2d = hkdfSha256(next, d2dSalt, side, 32);
    // Filled by position, the ENC:2 key first and the SIG:1 key second, so the order of the
    // struct's fields matters.
    return DirectionKeys{hkdfSha256(d2d, messageSalt, "ENC:2", 32),
                         hkdfSha256(d2d, messageSalt, "SIG:1", 32)};
  };
  keys.client = direction("client");
  keys.server = direction("server");
  return keys;
}

std::string confirmationCode(std::string_view auth) {
  int hash = 0;
  int multiplier = 1;
  for (const char byte : auth) {
    // Bytes count as signed on every platform: 01 ff gives 1, then 1 - 31 = -30, shown as 0030.
    // Reducing at each step keeps both values below 9973 in size, so the int products cannot
    // overflow.
    hash = (hash + static_cast<signed char>(byte) * multiplier) % 9973;
    multiplier = multiplier * 31 % 9973;
  }
  char code[8];
  // The remainder keeps its sign, hence abs(); at most 9972, it fits four digits, with zeros in
  // front when shorter.
  std::snprintf(code, sizeof code, "%04d", std::abs(hash));
  return code;
}

}  // namespace tavrin::quickshare
