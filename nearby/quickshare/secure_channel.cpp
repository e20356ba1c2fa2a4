/*
 * Seals outgoing frames and opens incoming ones, with separate keys and a separate message count
 * for each direction. seal builds a message through the protobuf classes; the sealFramed functions
 * write the same fields by hand into the output, with a 4-byte length in front. Both number a
 * message sent_ + 1 and raise the count only on success, so they can be mixed on one channel. open
 * works inwards from the signature to the header, the decryption and the number, and counts a
 * message only when all of them hold.
 */
#include "nearby/quickshare/secure_channel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <memory>

#include "nearby/quickshare/wire_format.h"
#include "quickshare.pb.h"

namespace tavrin::quickshare {
namespace {

using wire::appendFieldHead;
using wire::appendVarint;
using wire::fieldSize;

// Also the AES block size, which is why the padding arithmetic below uses it.
constexpr std::size_t kIvBytes = 16;

// AES-256-CBC with PKCS#7 padding, one way or the other; nothing when it fails (a bad
// padding after decryption among others).
std::optional<std::string> aesCbc(bool encrypt, const std::string& key, std::string_view iv,
                                  std::string_view input) {
  // OpenSSL gets bare pointers and reads 32 and 16 bytes from them, so shorter strings must be
  // stopped here.
  if (key.size() != 32 || iv.size() != kIvBytes) return std::nullopt;
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                        reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // One block of room beyond the input, as padding can lengthen it when encrypting. 20 bytes get a
  // buffer of 36 and fill 32 of it.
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
  // Cut to what was really written: 20 bytes encrypt to 16 from the update and 16 from the final
  // call, and decrypting those 32 gives 16 and then 4.
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

// The IV travels unencrypted, since the receiver needs it before it can decrypt; the signature
// covers it with the rest of the header. The fields must stay the same as those seal sets.
std::string headerFor(std::string_view iv) {
  GcmMetadata metadata;
  metadata.set_type(GcmMetadata::DEVICE_TO_DEVICE_MESSAGE);
  metadata.set_version(1);
  Header header;
  header.set_signature_scheme(Header::HMAC_SHA256);
  header.set_encryption_scheme(Header::AES_256_CBC);
  header.set_iv(std::string(iv));
  header.set_public_metadata(metadata.SerializeAsString());
  return header.SerializeAsString();
}

}  // namespace

std::string SecureChannel::sealFramed(std::string_view head, std::string_view tail,
                                      std::string_view iv) {
  std::string out;
  sealFramedInto(out, head, tail, iv);
  return out;
}

bool SecureChannel::sealFramedInto(std::string& out, std::string_view head, std::string_view tail,
                                   std::string_view iv) {
  // A failure can come after part of the message has been appended. Cutting back to this size
  // removes that part and keeps what the caller already had in `out`.
  const std::size_t start = out.size();
  const bool sealed = sealFramedAt(out, head, tail, iv);
  if (!sealed) out.resize(start);
  return sealed;
}

bool SecureChannel::sealFramedAt(std::string& out, std::string_view head, std::string_view tail,
                                 std::string_view iv) {
  // Declared outside the `if` because `iv` becomes a view of it and is read until the cipher
  // starts.
  std::string freshIv(kIvBytes, '\0');
  if (iv.empty()) {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(freshIv.data()), kIvBytes) != 1) return false;
    iv = freshIv;
  }
  if (sending_.encryption.size() != 32 || iv.size() != kIvBytes) return false;
  // DeviceToDeviceMessage{message = head + tail, sequence_number}, as the cipher reads it.
  std::string before;
  // The length counts head and tail together although only the head is appended here; the tail
  // goes to the cipher from where it lies.
  appendFieldHead(before, 1, head.size() + tail.size());
  before.append(head);
  // The key byte 0x10: field 2 as a varint. The first message, with sent_ at 0, therefore ends in
  // the bytes 10 01.
  std::string after(1, static_cast<char>(2 << 3));
  appendVarint(after, static_cast<std::uint64_t>(sent_ + 1));
  const std::size_t plain = before.size() + tail.size() + after.size();
  // A plaintext of 31 bytes gives 32, while one of 32 gives 48, since a full last block still gets
  // a whole block of padding.
  const std::size_t cipher = (plain / kIvBytes + 1) * kIvBytes;  // PKCS#7 adds 1 to 16 bytes
  // Length, then SecureMessage{header_and_body = HeaderAndBody{header, body}, signature}.
  const std::string header = headerFor(iv);
  const std::size_t headerAndBody = fieldSize(header.size()) + fieldSize(cipher);
  // Each length stands before its contents, so all sizes are worked out from the inside out before
  // anything is written. The signature's field takes 1 + 1 + 32 = 34 bytes.
  const std::size_t message = fieldSize(headerAndBody) + fieldSize(32);
  out.reserve(out.size() + 4 + message);
  // Big-endian, and without counting these four bytes themselves: a message of 300 bytes starts
  // with 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(message >> shift));
  appendFieldHead(out, 1, headerAndBody);
  // Taken after the outer field's head, because the signature covers only the contents of
  // header_and_body, the same bytes open checks.
  const std::size_t signedFrom = out.size();
  appendFieldHead(out, 1, header.size());
  out.append(header);
  appendFieldHead(out, 2, cipher);
  const std::size_t bodyAt = out.size();
  // Makes the space the cipher writes into. The pointer into `out` is taken after this, as a
  // resize may move the string.
  out.resize(bodyAt + cipher);

  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(sending_.encryption.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1) {
    return false;
  }
  auto* to = reinterpret_cast<unsigned char*>(out.data() + bodyAt);
  int written = 0;
  // The three parts form one CBC stream: OpenSSL holds back an incomplete block until the next
  // part fills it, so the result is the same as for the joined bytes.
  for (const std::string_view part : {std::string_view(before), tail, std::string_view(after)}) {
    int now = 0;
    if (EVP_EncryptUpdate(context.get(), to + written, &now,
                          reinterpret_cast<const unsigned char*>(part.data()),
                          static_cast<int>(part.size())) != 1) {
      return false;
    }
    written += now;
  }
  int last = 0;
  // The lengths already written depend on the computed size, so any other total would make the
  // message unreadable.
  if (EVP_EncryptFinal_ex(context.get(), to + written, &last) != 1 ||
      static_cast<std::size_t>(written + last) != cipher) {
    return false;
  }
  const std::string signature = hmacSha256(
      sending_.signing, std::string_view(out).substr(signedFrom, out.size() - signedFrom));
  if (signature.size() != 32) return false;
  appendFieldHead(out, 2, signature.size());
  out.append(signature);
  // A failed attempt returns before this, so its number is used again and the receiver sees no
  // gap.
  ++sent_;
  return true;
}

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
  // Signs the serialized bytes stored in the message, after encryption, so the receiver can check
  // them without decrypting.
  message.set_signature(hmacSha256(sending_.signing, message.header_and_body()));
  ++sent_;
  return message.SerializeAsString();
}

std::optional<std::string> SecureChannel::open(std::string_view bytes) {
  SecureMessage message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return std::nullopt;
  // The signature first: nothing the other side sent is read before it is known to be theirs.
  const std::string expected = hmacSha256(receiving_.signing, message.header_and_body());
  // An empty HMAC is refused first, or a message with an empty signature would match it. The sizes
  // must agree before CRYPTO_memcmp, which reads the same count from both sides and takes the same
  // time wherever they differ.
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
  // With received_ at 4 only number 5 passes; a repeated 4 or an early 6 is refused and leaves the
  // count as it was.
  if (inner.sequence_number() != received_ + 1) return std::nullopt;
  ++received_;
  return inner.message();
}

}  // namespace tavrin::quickshare
