#include "nearby/quickshare/ukey2_client.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include "quickshare.pb.h"

namespace tavrin::quickshare {
namespace {

template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using KeyContext = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using Params = Owned<OSSL_PARAM, OSSL_PARAM_free>;
using ParamBuilder = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Number = Owned<BIGNUM, BN_free>;
using Group = Owned<EC_GROUP, EC_GROUP_free>;
using Point = Owned<EC_POINT, EC_POINT_free>;

constexpr char kCurve[] = "prime256v1";
constexpr char kNextProtocol[] = "AES_256_CBC-HMAC_SHA256";
constexpr std::size_t kRandomBytes = 32;

// A key from its parts: the public point uncompressed (04 ‖ x ‖ y), with or without the
// private scalar.
Key keyFrom(const std::string& point, const BIGNUM* privateScalar) {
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
  return Key(key);
}

// The public point of a key, uncompressed.
std::string publicPoint(EVP_PKEY* key) {
  unsigned char point[65];
  std::size_t size = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) !=
          1 ||
      size != sizeof point || point[0] != 0x04) {
    return {};
  }
  return std::string(reinterpret_cast<char*>(point), size);
}

std::string ukey2Message(Ukey2Message::Type type, const std::string& data) {
  Ukey2Message message;
  message.set_message_type(type);
  message.set_message_data(data);
  return message.SerializeAsString();
}

}  // namespace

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
  if (value.empty() || value.size() > 33) return std::nullopt;
  std::size_t first = 0;
  while (first < value.size() && value[first] == 0) ++first;
  const std::string_view digits = value.substr(first);
  if (digits.size() > 32) return std::nullopt;
  return std::string(32 - digits.size(), '\0') + std::string(digits);
}

std::unique_ptr<Ukey2Client> Ukey2Client::start() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kCurve);
  unsigned char random[kRandomBytes];
  if (!key || RAND_bytes(random, sizeof random) != 1) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  auto client = std::unique_ptr<Ukey2Client>(
      new Ukey2Client(key, std::string_view(reinterpret_cast<char*>(random), sizeof random)));
  if (client->clientInit_.empty()) return nullptr;
  return client;
}

std::unique_ptr<Ukey2Client> Ukey2Client::startWith(std::string_view privateKey,
                                                    std::string_view random) {
  if (privateKey.size() != 32 || random.size() != kRandomBytes) return nullptr;
  const Number scalar(BN_bin2bn(reinterpret_cast<const unsigned char*>(privateKey.data()),
                                static_cast<int>(privateKey.size()), nullptr));
  const Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!scalar || !group) return nullptr;
  const Point point(EC_POINT_new(group.get()));
  unsigned char encoded[65];
  if (!point ||
      EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded,
                         sizeof encoded, nullptr) != sizeof encoded) {
    return nullptr;
  }
  Key key = keyFrom(std::string(reinterpret_cast<char*>(encoded), sizeof encoded), scalar.get());
  if (!key) return nullptr;
  auto client = std::unique_ptr<Ukey2Client>(new Ukey2Client(key.release(), random));
  if (client->clientInit_.empty()) return nullptr;
  return client;
}

Ukey2Client::Ukey2Client(EVP_PKEY* key, std::string_view random) : key_(key) {
  const std::string point = publicPoint(key_);
  if (point.empty()) return;
  GenericPublicKey publicKey;
  publicKey.set_type(GenericPublicKey::EC_P256);
  publicKey.mutable_ec_p256_public_key()->set_x(signedCoordinate(point.substr(1, 32)));
  publicKey.mutable_ec_p256_public_key()->set_y(signedCoordinate(point.substr(33, 32)));
  Ukey2ClientFinished finished;
  finished.set_public_key(publicKey.SerializeAsString());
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
  const auto refuse = [why](const char* what) {
    if (why) *why = what;
    return std::nullopt;
  };
  Ukey2Message message;
  if (!message.ParseFromArray(serverInit.data(), static_cast<int>(serverInit.size())))
    return refuse("not a UKEY2 message");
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
  const Key peer = keyFrom("\x04" + *x + *y, nullptr);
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
  const std::string dhs = sha256(std::string_view(reinterpret_cast<char*>(shared), size));
  return deriveSessionKeys(dhs, clientInit_, serverInit);
}

}  // namespace tavrin::quickshare
