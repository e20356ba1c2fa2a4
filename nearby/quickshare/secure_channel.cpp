#include "nearby/quickshare/secure_channel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "quickshare.pb.h"

namespace tavrin::quickshare {
namespace {

constexpr std::size_t kIvBytes = 16;

// AES-256-CBC with PKCS#7 padding, one way or the other; nothing when it fails (a bad
// padding after decryption among others).
std::optional<std::string> aesCbc(bool encrypt, const std::string& key, std::string_view iv,
                                  std::string_view input) {
  if (key.size() != 32 || iv.size() != kIvBytes) return std::nullopt;
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                        reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  std::string out(input.size() + kIvBytes, '\0');
  int written = 0;
  int last = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(context.get(), to, &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), to + written, &last) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

}  // namespace

std::string SecureChannel::seal(std::string_view frame, std::string_view iv) {
  std::string freshIv(kIvBytes, '\0');
  if (iv.empty()) {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(freshIv.data()), kIvBytes) != 1) return {};
    iv = freshIv;
  }
  DeviceToDeviceMessage inner;
  inner.set_message(std::string(frame));
  inner.set_sequence_number(sent_ + 1);
  const auto body = aesCbc(true, sending_.encryption, iv, inner.SerializeAsString());
  if (!body) return {};
  GcmMetadata metadata;
  metadata.set_type(GcmMetadata::DEVICE_TO_DEVICE_MESSAGE);
  metadata.set_version(1);
  HeaderAndBody headerAndBody;
  Header* header = headerAndBody.mutable_header();
  header->set_signature_scheme(Header::HMAC_SHA256);
  header->set_encryption_scheme(Header::AES_256_CBC);
  header->set_iv(std::string(iv));
  header->set_public_metadata(metadata.SerializeAsString());
  headerAndBody.set_body(*body);
  SecureMessage message;
  message.set_header_and_body(headerAndBody.SerializeAsString());
  message.set_signature(hmacSha256(sending_.signing, message.header_and_body()));
  ++sent_;
  return message.SerializeAsString();
}

std::optional<std::string> SecureChannel::open(std::string_view bytes) {
  SecureMessage message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
  // The signature first: nothing the other side sent is read before it is known to be theirs.
  const std::string expected = hmacSha256(receiving_.signing, message.header_and_body());
  if (expected.empty() || message.signature().size() != expected.size() ||
      CRYPTO_memcmp(expected.data(), message.signature().data(), expected.size()) != 0) {
    return std::nullopt;
  }
  HeaderAndBody headerAndBody;
  if (!headerAndBody.ParseFromString(message.header_and_body())) return std::nullopt;
  const Header& header = headerAndBody.header();
  if (header.signature_scheme() != Header::HMAC_SHA256 ||
      header.encryption_scheme() != Header::AES_256_CBC || header.iv().size() != kIvBytes) {
    return std::nullopt;
  }
  const auto plain = aesCbc(false, receiving_.encryption, header.iv(), headerAndBody.body());
  DeviceToDeviceMessage inner;
  if (!plain || !inner.ParseFromString(*plain)) return std::nullopt;
  if (inner.sequence_number() != received_ + 1) return std::nullopt;
  ++received_;
  return inner.message();
}

}  // namespace tavrin::quickshare
