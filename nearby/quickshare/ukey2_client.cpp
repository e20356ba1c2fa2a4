/*
 * Prepares both client messages when the object is made, then turns the phone's reply into session
 * keys. ClientFinish is built first although it is sent last, because ClientInit carries its
 * SHA-512 hash. A caller sends clientInit(), gives the reply to finish() and, if that yields keys,
 * sends clientFinish(). The object owns its private key throughout, and finish() changes nothing
 * in it.
 */
#include "nearby/quickshare/ukey2_client.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "nearby/quickshare/p256_key.h"
#include "quickshare.pb.h"

namespace tavrin::quickshare {
namespace {

// The free function is part of the type: integral_constant converts to the function pointer when
// the deleter is called, so each owner is built from the raw pointer alone.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

constexpr char kNextProtocol[] = "AES_256_CBC-HMAC_SHA256";
constexpr std::size_t kRandomBytes = 32;

std::string ukey2Message(Ukey2Message::Type type, const std::string& data) {
  Ukey2Message message;
  message.set_message_type(type);
  message.set_message_data(data);
  return message.SerializeAsString();
}

}  // namespace

// Drops a leading zero only while the next byte's top bit is clear, since that zero otherwise
// keeps the number positive. 00 00 7F becomes 7F, 00 80 stays as it is, and a bare 80 becomes 00
// 80. A coordinate of zeros keeps one byte.
std::string signedCoordinate(std::string_view coordinate) {
  std::size_t first = 0;
  while (first + 1 < coordinate.size() && coordinate[first] == 0 &&
         !(static_cast<unsigned char>(coordinate[first + 1]) & 0x80)) {
    ++first;
  }
  std::string value(coordinate.substr(first));
  if (!value.empty() && (static_cast<unsigned char>(value[0]) & 0x80)) value.insert(0, 1, '\0');
  return value;
}

std::optional<std::string> unsignedCoordinate(std::string_view value) {
  // 33 bytes are allowed for 32 digits behind a sign byte of 00. If the first of the 33 is not
  // zero, the check on `digits` refuses the value.
  if (value.empty() || value.size() > 33) return std::nullopt;
  std::size_t first = 0;
  while (first < value.size() && value[first] == 0) ++first;
  const std::string_view digits = value.substr(first);
  if (digits.size() > 32) return std::nullopt;
  // Padded on the left, as the point needs fixed widths: a lone 7F becomes 31 zero bytes and then
  // 7F.
  return std::string(32 - digits.size(), '\0') + std::string(digits);
}

std::unique_ptr<Ukey2Client> Ukey2Client::start() {
  EVP_PKEY* key = freshP256Key();
  unsigned char random[kRandomBytes];
  if (!key || RAND_bytes(random, sizeof random) != 1) {
    // EVP_PKEY_free accepts null, so this one path serves a failed key and a failed random alike.
    EVP_PKEY_free(key);
    return nullptr;
  }
  auto client = std::unique_ptr<Ukey2Client>(
      new Ukey2Client(key, std::string_view(reinterpret_cast<char*>(random), sizeof random)));
  // The constructor cannot return an error; an empty clientInit_ is its sign that the public point
  // could not be read. The client already owns the key and frees it here.
  if (client->clientInit_.empty()) return nullptr;
  return client;
}

std::unique_ptr<Ukey2Client> Ukey2Client::startWith(std::string_view privateKey,
                                                    std::string_view random) {
  // Checked before the key is made, so there is nothing to free on this return.
  if (random.size() != kRandomBytes) return nullptr;
  EVP_PKEY* key = p256KeyFromScalar(privateKey);
  if (!key) return nullptr;
  auto client = std::unique_ptr<Ukey2Client>(new Ukey2Client(key, random));
  if (client->clientInit_.empty()) return nullptr;
  return client;
}

Ukey2Client::Ukey2Client(EVP_PKEY* key, std::string_view random) : key_(key) {
  const std::string point = p256PublicPoint(key_);
  if (point.empty()) return;
  GenericPublicKey publicKey;
  publicKey.set_type(GenericPublicKey::EC_P256);
  // The point is 65 bytes: a format byte, then x at 1 to 32 and y at 33 to 64.
  publicKey.mutable_ec_p256_public_key()->set_x(signedCoordinate(point.substr(1, 32)));
  publicKey.mutable_ec_p256_public_key()->set_y(signedCoordinate(point.substr(33, 32)));
  Ukey2ClientFinished finished;
  finished.set_public_key(publicKey.SerializeAsString());
  // From here on this string must stay as it is: the commitment is a hash of these exact bytes,
  // envelope included, so sending a changed copy would not match it.
  clientFinish_ = ukey2Message(Ukey2Message::CLIENT_FINISH, finished.SerializeAsString());

  Ukey2ClientInit init;
  init.set_version(1);
  init.set_random(std::string(random));
  auto* commitment = init.add_cipher_commitments();
  commitment->set_handshake_cipher(P256_SHA512);
  commitment->set_commitment(sha512(clientFinish_));  // binds the key sent after the reply
  init.set_next_protocol(kNextProtocol);
  clientInit_ = ukey2Message(Ukey2Message::CLIENT_INIT, init.SerializeAsString());
}

Ukey2Client::~Ukey2Client() {
  EVP_PKEY_free(key_);
}

std::optional<SessionKeys> Ukey2Client::finish(std::string_view serverInit,
                                               std::string* why) const {
  // `why` may be null; the reason is then dropped and the result is still nothing.
  const auto refuse = [why](const char* what) {
    if (why) *why = what;
    return std::nullopt;
  };
  Ukey2Message message;
  if (!message.ParseFromArray(serverInit.data(), static_cast<int>(serverInit.size())))
    return refuse("not a UKEY2 message");
  // Tested before the general type check so that an alert gets its own explanation.
  if (message.message_type() == Ukey2Message::ALERT) return refuse("the phone sent an alert");
  if (message.message_type() != Ukey2Message::SERVER_INIT) return refuse("not a ServerInit");
  Ukey2ServerInit init;
  if (!init.ParseFromString(message.message_data())) return refuse("an unreadable ServerInit");
  if (init.version() != 1) return refuse("another UKEY2 version");
  if (init.random().size() != kRandomBytes) return refuse("a random of the wrong size");
  if (init.handshake_cipher() != P256_SHA512) return refuse("another handshake cipher");
  GenericPublicKey publicKey;
  if (!publicKey.ParseFromString(init.public_key()) ||
      publicKey.type() != GenericPublicKey::EC_P256 || !publicKey.has_ec_p256_public_key()) {
    return refuse("no P-256 key");
  }
  const auto x = unsignedCoordinate(publicKey.ec_p256_public_key().x());
  const auto y = unsignedCoordinate(publicKey.ec_p256_public_key().y());
  if (!x || !y) return refuse("a key coordinate of the wrong size");
  // 04 marks an uncompressed point, followed by x and y at exactly 32 bytes each, which is why
  // unsignedCoordinate pads them.
  const Key peer(p256PublicKey("\x04" + *x + *y));
  if (!peer) return refuse("a key not on the curve");
  const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
  unsigned char shared[32];
  std::size_t size = sizeof shared;
  // The peer's key is validated (on the curve, not the identity) before it is used.
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
      EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 1) != 1 ||
      EVP_PKEY_derive(context.get(), shared, &size) != 1 || size != sizeof shared) {
    return refuse("a key not on the curve");
  }
  // The derived secret is the shared point's x coordinate at its full 32 bytes, leading zeros
  // included; it is hashed before use as `dhs`.
  const std::string dhs = sha256(std::string_view(reinterpret_cast<char*>(shared), size));
  // Both messages go in as the bytes that were sent and received. Serializing the parsed reply
  // again could give different bytes, and then keys that differ from the phone's.
  return deriveSessionKeys(dhs, clientInit_, serverInit);
}

}  // namespace tavrin::quickshare
