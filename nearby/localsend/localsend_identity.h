// This computer's LocalSend identity: a self-signed RSA-2048 certificate (common name
// "LocalSend User", as the LocalSend app makes its own) with its private key, kept in the
// support folder, and the fingerprint that peers pin it by.
#pragma once

#include <optional>
#include <string>

namespace tavrin {

struct LocalSendIdentity {
  std::string certificatePem;
  std::string keyPem;
  // SHA-256 of the certificate's DER bytes, upper-case hex (peers compare it without case).
  std::string fingerprint;
  // False when the identity could not be stored: it then lasts for this run only.
  bool stored = false;
};

inline constexpr const char* kLocalSendKeyFile = "localsend-key.pem";
inline constexpr const char* kLocalSendCertificateFile = "localsend-certificate.pem";

// The identity kept in `folder`, or a new one made and stored there (the key private to the
// user). A pair that cannot be read, or whose key does not belong to its certificate, is set
// aside under ".unreadable" names, never overwritten. Nothing only when OpenSSL fails.
std::optional<LocalSendIdentity> localSendIdentity(const std::string& folder);

// The fingerprint of a PEM certificate; nothing when it is not one.
std::optional<std::string> certificateFingerprint(const std::string& certificatePem);

}  // namespace tavrin
