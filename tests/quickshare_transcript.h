// A Quick Share handshake with fixed keys and randoms, as the test phone
// (tests/quickshare/phone_crypto.py) computes it: the known answers the protocol's tests share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nearby/quickshare/ukey2_client.h"

namespace tavrin::quickshare {

// Turns each pair of hex digits into one byte: "c1" goes through stoi as 193 and is stored as the
// char 0xc1. The bound i + 1 < size drops an odd last digit, and a pair with no number in it, such
// as "zz", makes stoi throw.
inline std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Both ends are included, so run(0, 31) is 32 bytes long. That string starts with a NUL, so it
// must be handled by its length and not as a C string.
inline std::string run(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<char>(i));
  return out;
}

// A handshake with fixed keys and randoms, as the test phone computes it.
struct Transcript {
  const std::string clientKey = std::string(32, '\xc1');
  const std::string clientRandom = run(0, 31);
  // The adjacent literals join into one before fromHex sees them, so a line may break anywhere as
  // long as the total count of digits is even.
  const std::string clientInit = fromHex(
      "080212830108011220000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f1a4408"
      "641240c9ade414defb3fb55ac9d9cbd625f6f5c0e05fcf379f5e5301829b637750816cb825b4d8df850c62da"
      "0be62def4535f2ec167ac01af073157c4cad10ce3e527922174145535f3235365f4342432d484d41435f5348"
      "41323536");
  const std::string clientFinish = fromHex(
      "0804124b0a49080112450a2100991498c2ef7f1ca5fd7f1d2ee033dc0aed84745da9b5ebb60a7d854307ebf9"
      "9612204a48ccf94fa5f206b0550e62aad49e4a0ec26dcb562201c4dd8bec6d11d39f44");
  const std::string serverInit = fromHex(
      "0803127208011220202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f1864224a"
      "080112460a2100d48ca7decd39f6d329b37c898957b4e2a16e7f9bae8a5471fe3d9130704072a3122100e886"
      "ae56681cd03bb682656699fcb33c6e6ff3834bf1ba1eb798d5620518a9ea");
  const std::string serverSealed = fromHex(
      "0a400a1c080110022a10070707070707070707070707070707073204080d10011220b6765c6ecc8e8abb8dd4"
      "d441bf2803ebe4abeb7d0f2591947310871d944f8fb01220468deb40e7fcf0ccde84db86ef9ce19ed7b7d83f"
      "51100939a8a75e2633917f4e");
  const std::string clientSealed = fromHex(
      "0a300a1c080110022a10090909090909090909090909090909093204080d10011210796868b9b57773949501"
      "8ece8b28a50f12205400c4f98114129c4997d7ba5fb3e837ca6861e70ee344814741080bc01f7ee1");

  // A new client takes the fixed key and random on every call, so calls do not affect one another.
  // The result is empty when the client cannot start or when finish gives no keys; check it before
  // use.
  std::optional<SessionKeys> keys() const {
    const auto client = Ukey2Client::startWith(clientKey, clientRandom);
    return client ? client->finish(serverInit, nullptr) : std::nullopt;
  }
};

}  // namespace tavrin::quickshare
