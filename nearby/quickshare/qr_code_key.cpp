/*
 * Turns a P-256 key into the payload a QR code carries, and derives from that payload a 16-byte
 * token and a 16-byte name key. Both makers go through madeOf(), which gives null instead of a
 * half-filled object, so url() and recognise() can rely on the derived fields. recognise() needs
 * only those fields, while sign() uses the private key itself.
 */
#include "nearby/quickshare/qr_code_key.h"

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "core/unicode_text.h"
#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/p256_key.h"
#include "nearby/quickshare/quickshare_keys.h"

namespace tavrin::quickshare {
namespace {

// The freeing function is part of the type, so no deleter has to be passed or stored.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;
using CipherContext = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using DigestContext = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using Signature = Owned<ECDSA_SIG, ECDSA_SIG_free>;

constexpr std::size_t kGcmIvBytes = 12;
constexpr std::size_t kTagBytes = 16;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The AES-GCM opening of a name a phone sealed: nothing unless the tag holds.
std::optional<std::string> openSealed(std::string_view key, std::string_view sealed,
                                      std::string_view associated) {
  // The input is 12 bytes of IV, the ciphertext, then 16 of tag: 40 bytes hold a 12-byte name. At
  // 28 or fewer nothing is left for a name, and the subtraction below could wrap.
  if (sealed.size() <= kGcmIvBytes + kTagBytes || key.size() != 16) return std::nullopt;
  const std::string_view iv = sealed.substr(0, kGcmIvBytes);
  const std::string_view body = sealed.substr(kGcmIvBytes, sealed.size() - kGcmIvBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  const CipherContext context(EVP_CIPHER_CTX_new());
  std::string plain(body.size(), '\0');
  int written = 0;
  int last = 0;
  // The order matters: the IV length before the key and IV, the associated data (null output)
  // before the ciphertext, and the tag before the final call, which checks it.
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmIvBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(iv)) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &written, bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                        bytes(body), static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written,
                          &last) != 1) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace

std::unique_ptr<QrCodeKey> QrCodeKey::make() {
  return madeOf(freshP256Key());
}

std::unique_ptr<QrCodeKey> QrCodeKey::makeWith(std::string_view privateKey) {
  return madeOf(p256KeyFromScalar(privateKey));
}

std::unique_ptr<QrCodeKey> QrCodeKey::madeOf(EVP_PKEY* key) {
  if (!key) return nullptr;
  auto made = std::unique_ptr<QrCodeKey>(new QrCodeKey(key));
  // An empty payload is how the constructor reports failure; dropping the object here also frees
  // the key.
  if (made->payload_.empty()) return nullptr;
  return made;
}

QrCodeKey::QrCodeKey(EVP_PKEY* key) : key_(key) {
  const std::string point = p256PublicPoint(key_);
  if (point.empty()) return;
  // Two bytes of version, then x as a compressed point gives it: the phone verifies the
  // signature against the point this names, so the prefix must follow y's parity.
  payload_ = std::string(2, '\0');
  // The point is a prefix byte, x at 1 to 32 and y at 33 to 64, so the last byte's low bit is y's
  // parity: 0x2b is odd and gives 03.
  payload_ += static_cast<char>((point[64] & 1) ? 0x03 : 0x02);
  payload_.append(point, 1, 32);
  token_ = hkdfSha256(payload_, {}, "advertisingContext", 16);
  nameKey_ = hkdfSha256(payload_, {}, "encryptionKey", 16);
  if (token_.size() != 16 || nameKey_.size() != 16) payload_.clear();
}

QrCodeKey::~QrCodeKey() {
  EVP_PKEY_free(key_);
}

std::string QrCodeKey::url() const {
  return "https://quickshare.google/qrcode#key=" + base64Url(payload_);
}

std::optional<QrCodeKey::Scanned> QrCodeKey::recognise(std::string_view qrData) const {
  // The length tells the two forms apart: a token is 16 bytes, a sealed name more than 28.
  if (qrData.size() == token_.size()) {
    if (CRYPTO_memcmp(qrData.data(), token_.data(), token_.size()) == 0) return Scanned{};
    return std::nullopt;
  }
  // The token is the associated data, so a name sealed with a different one does not open.
  auto name = openSealed(nameKey_, qrData, token_);
  if (!name) return std::nullopt;
  // The tag held, so the phone did scan the code; only the unusable name is left out.
  if (name->empty() || !isValidUtf8(*name)) return Scanned{};
  return Scanned{std::move(name)};
}

std::string QrCodeKey::sign(std::string_view authString) const {
  const DigestContext context(EVP_MD_CTX_new());
  // A DER signature for P-256 takes at most 72 bytes.
  unsigned char der[80];
  std::size_t derSize = sizeof der;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_) != 1 ||
      EVP_DigestSign(context.get(), der, &derSize, bytes(authString), authString.size()) != 1) {
    return {};
  }
  const unsigned char* reading = der;
  // The parser moves the pointer it is given, hence the separate variable.
  const Signature signature(d2i_ECDSA_SIG(nullptr, &reading, static_cast<long>(derSize)));
  if (!signature) return {};
  std::string out(64, '\0');
  auto* raw = reinterpret_cast<unsigned char*>(out.data());
  // Padding keeps s at byte 32 even when r has leading zero bytes.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw + 32, 32) != 32) {
    return {};
  }
  return out;
}

}  // namespace tavrin::quickshare
