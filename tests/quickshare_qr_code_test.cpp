// The QR code's key: the URL, the token and the sealed name as the test phone derives them from
// the same key (tests/quickshare/quickshare_phone.py does it independently), and the signature
// that proves the key, verified against the point the URL names.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/qr_code_key.h"
#include "tests/quickshare_transcript.h"

namespace tavrin::quickshare {
namespace {

struct Known {
  const char* scalar;
  const char* url;
  const char* token;
  const char* sealedName;  // "Ana’s Pixel", sealed by the phone with IV 00…0b
};

// One key whose y is even and one whose y is odd: the URL's prefix follows the parity.
const Known kKnown[] = {
    {"c0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeebef0",
     "https://quickshare.google/qrcode#key=AAAC6aIs6SjUmng3ZNdgQfx9z_6-keot7-xxp4onGNY5yo4",
     "50340017a87181fa25586bd53cf8dcee",
     "000102030405060708090a0be52ca0be7e054919326e468d3aa9cad906b5fb2bc80523d8c6bd1a68fc"},
    {"c0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeec0ffeebef2",
     "https://quickshare.google/qrcode#key=AAADkGzbYuLONLFslbSJf8U7quj9EdOPL5ghziSHIU_4wwo",
     "959077cee0f0fc03517fb631b2a9592e",
     "000102030405060708090a0bcd507942e7849f0b1061baf5603390345100c15a46b762830fd0ab3173"},
};

// Whether `signature` (r ‖ s) signs `message` for the compressed point in the URL's key.
bool verifiesForUrl(const std::string& url, const std::string& message,
                    const std::string& signature) {
  const auto payload = fromBase64Url(url.substr(url.find('=') + 1));
  if (!payload || payload->size() != 35 || signature.size() != 64) return false;
  std::string point = payload->substr(2);
  char curve[] = "prime256v1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, curve, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY_CTX* making = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(making);
  EVP_PKEY_fromdata(making, &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params));
  EVP_PKEY_CTX_free(making);
  const auto* raw = reinterpret_cast<const unsigned char*>(signature.data());
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derSize = i2d_ECDSA_SIG(sig, &der);
  EVP_MD_CTX* verifying = EVP_MD_CTX_new();
  const bool ok =
      key && EVP_DigestVerifyInit(verifying, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(verifying, der, static_cast<std::size_t>(derSize),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(verifying);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  EVP_PKEY_free(key);
  return ok;
}

TEST(QuickShareQrCodeTest, KeyGivesThePhonesUrlTokenAndName) {
  for (const Known& known : kKnown) {
    SCOPED_TRACE(known.scalar);
    const auto key = QrCodeKey::makeWith(fromHex(known.scalar));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->url(), known.url);
    EXPECT_EQ(key->advertisingToken(), fromHex(known.token));

    const auto byToken = key->recognise(fromHex(known.token));
    ASSERT_TRUE(byToken);
    EXPECT_FALSE(byToken->name);
    const auto byName = key->recognise(fromHex(known.sealedName));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->name, "Ana’s Pixel");

    const std::string auth(32, '\x5a');
    EXPECT_TRUE(verifiesForUrl(key->url(), auth, key->sign(auth)));
    EXPECT_FALSE(verifiesForUrl(key->url(), std::string(32, '\x5b'), key->sign(auth)));
  }
}

TEST(QuickShareQrCodeTest, OtherCodesAndTamperedNamesAreNotRecognised) {
  const auto key = QrCodeKey::makeWith(fromHex(kKnown[0].scalar));
  ASSERT_TRUE(key);
  std::string tampered = fromHex(kKnown[0].sealedName);
  tampered[14] ^= 1;
  const std::string cases[] = {
      fromHex(kKnown[1].token),       // another computer's code
      fromHex(kKnown[1].sealedName),  // a name sealed for another code
      tampered,
      fromHex(kKnown[0].sealedName).substr(0, 28),  // nothing but IV and tag
      "",
      std::string(1000, 'x'),
  };
  for (const std::string& qrData : cases) EXPECT_FALSE(key->recognise(qrData)) << qrData.size();

  // A fresh key each window: a phone that scanned an old one is nobody's.
  const auto fresh = QrCodeKey::make();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->url(), key->url());
  EXPECT_FALSE(fresh->recognise(key->advertisingToken()));
  const std::string auth(32, '\x01');
  EXPECT_TRUE(verifiesForUrl(fresh->url(), auth, fresh->sign(auth)));
}

}  // namespace
}  // namespace tavrin::quickshare
