/*
 * Makes P-256 keys as OpenSSL key objects and reads a key's public point back. A key from a scalar
 * and one from a peer's point both go through keyFrom, the first after computing its point; a
 * fresh one comes straight from OpenSSL. Temporary objects free themselves on every return, while
 * the finished key is a raw pointer that passes to the caller.
 */
#include "nearby/quickshare/p256_key.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>

namespace tavrin::quickshare {
namespace {

// The free function is part of the type, so no deleter has to be stored or passed. A null pointer
// is not freed, which lets a failed allocation simply be tested.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Params = Owned<OSSL_PARAM, OSSL_PARAM_free>;
using ParamBuilder = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Number = Owned<BIGNUM, BN_free>;
using Group = Owned<EC_GROUP, EC_GROUP_free>;
using Point = Owned<EC_POINT, EC_POINT_free>;

constexpr char kCurve[] = "prime256v1";

// A key from its parts: the public point uncompressed, with or without the private scalar.
EVP_PKEY* keyFrom(std::string_view point, const BIGNUM* privateScalar) {
  // The builder keeps pointers to the point and scalar, not copies, so both must live until
  // OSSL_PARAM_BLD_to_param below.
  const ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!builder ||
      !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size()) ||
      (privateScalar &&
       !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, privateScalar))) {
    return nullptr;
  }
  const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, privateScalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1) {
    return nullptr;
  }
  return key;
}

}  // namespace

EVP_PKEY* freshP256Key() {
  return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kCurve);
}

EVP_PKEY* p256KeyFromScalar(std::string_view scalar) {
  if (scalar.size() != 32) return nullptr;
  const Number number(BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.data()),
                                static_cast<int>(scalar.size()), nullptr));
  const Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!number || !group) return nullptr;
  const Point point(EC_POINT_new(group.get()));
  // One byte 04 and two coordinates of 32 bytes: 65. A scalar of 0 gives the point at infinity,
  // which encodes to a single byte, so the size check refuses it.
  unsigned char encoded[65];
  if (!point ||
      EC_POINT_mul(group.get(), point.get(), number.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded,
                         sizeof encoded, nullptr) != sizeof encoded) {
    return nullptr;
  }
  return keyFrom(std::string_view(reinterpret_cast<char*>(encoded), sizeof encoded), number.get());
}

EVP_PKEY* p256PublicKey(std::string_view point) {
  return keyFrom(point, nullptr);
}

std::string p256PublicPoint(EVP_PKEY* key) {
  unsigned char point[65];
  std::size_t size = 0;
  // A compressed point, 33 bytes starting with 02 or 03, gives an empty result too.
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) !=
          1 ||
      size != sizeof point || point[0] != 0x04) {
    return {};
  }
  return std::string(reinterpret_cast<char*>(point), size);
}

}  // namespace tavrin::quickshare
