/*
 * Loads or makes the certificate and key this computer shows LocalSend peers. localSendIdentity
 * tries the pair on disk first; where that gives nothing it generates one in memory, moves the old
 * files aside and writes the new pair. Both ways take the fingerprint from fingerprintOf, so the
 * same certificate gets the same fingerprint whether just made or read back. PEM text passes
 * through in-memory BIOs, and OpenSSL failures come back as an empty optional.
 */
#include "nearby/localsend/localsend_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include "core/file_io.h"

namespace tavrin {
namespace {

// The free function is a template argument, so the deleter holds no state and each OpenSSL type is
// released by its own function on every early return.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

// A peer keeps the certificate it pinned; ten years spares the user a new pairing of sorts.
constexpr long kValiditySeconds = 10L * 365 * 24 * 60 * 60;
// The read bound for the two files: a 2048-bit key and its certificate are under 4 KB.
constexpr size_t kMaxPemBytes = 64 * 1024;

// The BIO reads the string's own bytes without copying them, so `text` must outlive it and stay
// unchanged.
Bio memoryOf(const std::string& text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Copies the bytes out: `data` points into the BIO's own memory and dies with it.
std::string textOf(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

Certificate readCertificate(const std::string& pem) {
  const Bio bio = memoryOf(pem);
  return Certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Key readKey(const std::string& pem) {
  const Bio bio = memoryOf(pem);
  return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::optional<std::string> fingerprintOf(X509* certificate) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the DER buffer itself, and the caller has to free it.
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  const bool ok = EVP_Digest(der, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(),
                             nullptr) == 1;
  // Freed before the digest result is looked at, so a failed digest does not leak it.
  OPENSSL_free(der);
  if (!ok) return std::nullopt;
  std::string hex;
  for (unsigned int i = 0; i < digestLength; ++i) {
    char pair[3];
    // Two digits for each byte, leading zero kept: 10 becomes "0A", and the 32 bytes of SHA-256
    // give 64 characters.
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

std::optional<LocalSendIdentity> made() {
  const Key key(EVP_RSA_gen(2048));
  const Certificate certificate(X509_new());
  if (!key || !certificate) return std::nullopt;
  // X.509 counts versions from zero.
  X509_set_version(certificate.get(), 2);  // v3
  // A random serial: peers that saw an earlier identity of this computer tell them apart.
  BIGNUM* serial = BN_new();
  // At most 127 bits keeps the serial positive and within 16 bytes, under the 20 that X.509
  // allows. It is written straight into the certificate's own serial field.
  const bool serialOk = serial && BN_rand(serial, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                        BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
  BN_free(serial);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const auto* commonName = reinterpret_cast<const unsigned char*>("LocalSend User");
  // Issuer and subject are the same name, which makes it self-signed. Signing comes last because
  // the signature covers all the fields set before it.
  if (!serialOk || !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) ||
      !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds) ||
      !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) ||
      !X509_set_issuer_name(certificate.get(), name) ||
      !X509_set_pubkey(certificate.get(), key.get()) ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    return std::nullopt;
  }
  const Bio certificateText(BIO_new(BIO_s_mem()));
  const Bio keyText(BIO_new(BIO_s_mem()));
  if (!certificateText || !keyText ||
      !PEM_write_bio_X509(certificateText.get(), certificate.get()) ||
      !PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    return std::nullopt;
  }
  const auto fingerprint = fingerprintOf(certificate.get());
  if (!fingerprint) return std::nullopt;
  // `stored` stays false here; localSendIdentity sets it once the files are written.
  return LocalSendIdentity{textOf(certificateText.get()), textOf(keyText.get()), *fingerprint};
}

// The kept pair, when both files are there and the key is the certificate's.
std::optional<LocalSendIdentity> kept(const std::string& certificatePath,
                                      const std::string& keyPath) {
  const auto certificateText = readWholeFile(certificatePath, kMaxPemBytes);
  const auto keyText = readWholeFile(keyPath, kMaxPemBytes);
  if (!certificateText || !keyText) return std::nullopt;
  const Certificate certificate = readCertificate(*certificateText);
  const Key key = readKey(*keyText);
  // Two files that each parse can still come from different pairs, and a TLS handshake with those
  // would fail.
  if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1) {
    return std::nullopt;
  }
  const auto fingerprint = fingerprintOf(certificate.get());
  if (!fingerprint) return std::nullopt;
  return LocalSendIdentity{*certificateText, *keyText, *fingerprint, true};
}

}  // namespace

std::optional<std::string> certificateFingerprint(const std::string& certificatePem) {
  const Certificate certificate = readCertificate(certificatePem);
  return certificate ? fingerprintOf(certificate.get()) : std::nullopt;
}

std::optional<LocalSendIdentity> localSendIdentity(const std::string& folder) {
  const std::string certificatePath = folder + "/" + kLocalSendCertificateFile;
  const std::string keyPath = folder + "/" + kLocalSendKeyFile;
  if (auto identity = kept(certificatePath, keyPath)) return identity;
  auto identity = made();
  if (!identity) return std::nullopt;
  // Whatever is there is not a usable pair: kept aside, not lost.
  setAside(certificatePath);
  // Both files go, even if only one was bad, since a new key fits no old certificate.
  setAside(keyPath);
  // The key first: a certificate is never stored without the key that goes with it. (The
  // writer makes files private to the user.)
  identity->stored = createDirectories(folder) &&
                     writeFileAtomically(keyPath, identity->keyPem).ok() &&
                     writeFileAtomically(certificatePath, identity->certificatePem).ok();
  // Returned even when storing failed. If only the key was written, the next run finds no full
  // pair and makes another, with a new fingerprint.
  return identity;
}

}  // namespace tavrin
