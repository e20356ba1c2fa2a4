// The LocalSend identity: made once, kept private, pinned by the fingerprint that LocalSend
// peers compute, and never lost when what is kept cannot be used.
#include "nearby/localsend/localsend_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

// What the openssl program says of a certificate, as a peer would read it.
std::string openssl(const std::string& arguments, const std::string& certificate) {
  // The single quotes let the path hold spaces, but not a single quote. Standard error is merged
  // in, so a failed expectation prints what openssl complained of.
  const std::string command = "openssl " + arguments + " < '" + certificate + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

TEST(LocalSendIdentity, IsMadeOnceKeptPrivateAndPinnedByTheDerSha256) {
  testing::TempHome home;
  const std::string folder = home.path("support");
  const auto identity = localSendIdentity(folder);
  ASSERT_TRUE(identity);
  EXPECT_TRUE(identity->stored);
  const std::string certificate = folder + "/" + kLocalSendCertificateFile;
  const std::string key = folder + "/" + kLocalSendKeyFile;

  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions: 0600 is read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the private key is the user's alone";

  const std::string text = openssl("x509 -noout -subject -issuer -text", certificate);
  // These match the program's printed text, spaces around the equals sign included, so they depend
  // on its output format as well as on the certificate.
  EXPECT_NE(text.find("subject=CN = LocalSend User"), std::string::npos) << text;
  EXPECT_NE(text.find("issuer=CN = LocalSend User"), std::string::npos) << text;
  EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos) << text;
  // The fingerprint as a peer computes it: SHA-256 over the DER bytes, upper-case hex.
  std::string expected = openssl("x509 -noout -fingerprint -sha256", certificate);
  // A line such as "sha256 Fingerprint=AB:CD" becomes "ABCD" once the prefix, colons and newline
  // are gone. With no equals sign, npos + 1 wraps to 0 and the whole text stays, so the comparison
  // fails and shows it.
  expected = expected.substr(expected.find('=') + 1);
  std::erase(expected, ':');
  std::erase(expected, '\n');
  EXPECT_EQ(identity->fingerprint, expected);
  EXPECT_EQ(certificateFingerprint(identity->certificatePem), expected);

  const auto again = localSendIdentity(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->fingerprint, identity->fingerprint) << "kept across launches";
  // A newly made key would differ, so equality shows the second call read back the stored one.
  EXPECT_EQ(again->keyPem, identity->keyPem);
}

TEST(LocalSendIdentity, WhatCannotBeUsedIsSetAsideAndANewOneMade) {
  const struct {
    const char* what;
    bool damageCertificate;  // else the key is another identity's
  } cases[] = {{"a certificate that is not one", true}, {"a key of another certificate", false}};
  for (const auto& c : cases) {
    testing::TempHome home;
    const std::string folder = home.path("support");
    const auto first = localSendIdentity(folder);
    ASSERT_TRUE(first);
    const std::string certificate = folder + "/" + kLocalSendCertificateFile;
    const std::string key = folder + "/" + kLocalSendKeyFile;
    std::string damaged;
    if (c.damageCertificate) {
      // The PEM markers are right and only the body is bad, so finding the markers is not enough
      // to accept the file.
      damaged = "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n";
      ASSERT_TRUE(writeFileAtomically(certificate, damaged).ok());
    } else {
      // This key is sound in itself; just comparing it with the certificate can show that it does
      // not belong.
      const auto other = localSendIdentity(home.path("other"));
      ASSERT_TRUE(other);
      damaged = other->keyPem;
      ASSERT_TRUE(writeFileAtomically(key, damaged).ok());
    }
    const auto next = localSendIdentity(folder);
    ASSERT_TRUE(next) << c.what;
    EXPECT_TRUE(next->stored) << c.what;
    EXPECT_NE(next->fingerprint, first->fingerprint) << c.what;
    // The name is the damaged file's own plus a suffix, so the certificate or the key is looked
    // for according to the case.
    const std::string aside = (c.damageCertificate ? certificate : key) + ".unreadable";
    EXPECT_EQ(readWholeFile(aside), damaged) << c.what << ": set aside, not lost";
    // One more call must give the replacement again, which shows that the new pair was kept and is
    // not remade at each launch.
    EXPECT_EQ(localSendIdentity(folder)->fingerprint, next->fingerprint) << c.what;
  }
}

TEST(LocalSendIdentity, AFolderThatCannotBeWrittenGivesOneForThisRun) {
  testing::TempHome home;
  const std::string folder = home.path("support");
  // A plain file holding the folder's name blocks its creation even for root, whom permission bits
  // would not stop. The temporary stream closes at the end of the statement, so the text is on
  // disk before the call.
  std::ofstream(folder) << "a file where the folder should be";
  const auto identity = localSendIdentity(folder);
  ASSERT_TRUE(identity);
  // The identity is still usable, and stored is what tells the caller that it will not last beyond
  // this run.
  EXPECT_FALSE(identity->stored);
  EXPECT_TRUE(certificateFingerprint(identity->certificatePem));
  // The file in the way must be left as it was, not replaced to make room for the folder.
  EXPECT_EQ(readWholeFile(folder), "a file where the folder should be");
}

}  // namespace
}  // namespace tavrin
