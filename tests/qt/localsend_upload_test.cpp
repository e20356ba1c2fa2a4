// A send to a LocalSend device, against the test receiver on loopback: what arrives, what the
// device's answers do, and that nothing goes to a device that is not the one announced.
#include "nearby/localsend/localsend_upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "core/file_io.h"
#include "nearby/localsend/localsend_transport.h"
#include "tests/localsend/localsend_receiver.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::LocalSendReceiver;
using testing::spinUntil;
using Script = LocalSendReceiver::Script;

// A receiver's script with one thing changed from the defaults.
template <typename Change>
Script with(Change change) {
  // Whatever `change` leaves alone keeps its default, so a test states just the behaviour it is
  // about. The script is handed over by reference, so a lambda must take `Script&` for its change
  // to last.
  Script script;
  change(script);
  return script;
}

// Runs LocalSendUpload directly, without a window or discovery: receiver.found() supplies the
// device that discovery would have. Tests that only need the end call send(); those that must act
// in the middle, to change a file or cancel, build the upload themselves and wait on the
// receiver's counters first.
class LocalSendUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two separate identities, so that the sender's fingerprint can also stand in for a wrong one
    // when the device's certificate is checked.
    ours = *localSendIdentity(home.path("tavrin"));
    theirs = *localSendIdentity(home.path("phone-identity"));
    createDirectories(home.path("phone"));
    // The two files differ in size and in their repeated letter, so mixed-up or cut-off contents
    // would show.
    shots = {home.write("Shots/Screenshot 1.png", std::string(3000, 'a')),
             home.write("Shots/Screenshot 2.png", std::string(70000, 'b'))};
  }
  // Sends the screenshots to the receiver (announced with `fingerprint`) and waits for the end.
  SendOutcome send(LocalSendReceiver& receiver, const std::string& fingerprint = {},
                   const std::string& pin = {}) {
    // Stays empty until the last callback runs, which tells an upload that has not ended from one
    // that failed.
    std::optional<SendOutcome> outcome;
    // The callbacks are, in order: the device's person is deciding, progress, and the end. They
    // capture locals by reference, so the upload must not outlive this function.
    LocalSendUpload upload(ours, self, receiver.found("Pixel 8", fingerprint), shots,
                           {[&] { ++waited; }, [&](int, int, double f) { lastFraction = f; },
                            [&](const SendOutcome& o) { outcome = o; }});
    upload.start(pin);
    EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }, 15000));
    // After a timeout the caller gets a failure of its own making instead of reading an empty
    // optional.
    return outcome.value_or(SendOutcome{Status(Reason::failed, "no outcome"), {}});
  }
  // Gives no value when the file is not there, so a plain EXPECT_FALSE checks that nothing
  // arrived.
  std::optional<std::string> arrived(const std::string& name) {
    return readWholeFile(home.path("phone/" + name));
  }

  testing::TempHome home;
  LocalSendIdentity ours, theirs;
  const LocalSendSelf self{"Tavrin's laptop", "Linux", "", kLocalSendPort};
  std::vector<std::string> shots;
  int waited = 0;
  double lastFraction = 0;
};

TEST_F(LocalSendUploadTest, EveryAcceptedFileArrivesByteForByteInBothVersionsAndOverHttp) {
  const struct {
    const char* what;
    bool v1_18, http;
  } cases[] = {{"v1.18", true, false}, {"v1.17", false, false}, {"encryption off", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new receiver for each case. The files land under the same names each time.
    LocalSendReceiver receiver(theirs, home.path("phone"), with([&](Script& s) {
                                 s.v1_18 = c.v1_18;
                                 s.http = c.http;
                               }));
    const SendOutcome outcome = send(receiver);
    EXPECT_TRUE(outcome.status.ok()) << outcome.status.detail();
    // `delivered` holds the local paths in the order they were listed, not the names the device
    // saw.
    EXPECT_EQ(outcome.delivered, shots);
    EXPECT_EQ(arrived("Screenshot 1.png"), std::string(3000, 'a'));
    EXPECT_EQ(arrived("Screenshot 2.png"), std::string(70000, 'b'));
    EXPECT_EQ(receiver.connectionsWithoutCertificate, 0) << "Tavrin shows its certificate";
    EXPECT_GT(waited, 0) << "told that the device's person decides";
    // The last progress report must be exactly the whole, not just near it.
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);
    const auto offer = nlohmann::json::parse(receiver.offer);
    EXPECT_EQ(offer["info"]["fingerprint"], ours.fingerprint);
    // Files are keyed by their place in the list, so "tavrin-0" is Screenshot 1.png with its 3000
    // bytes.
    EXPECT_EQ(offer["files"]["tavrin-0"]["fileType"], "image/png");
    EXPECT_EQ(offer["files"]["tavrin-0"]["size"], 3000);
  }
}

TEST_F(LocalSendUploadTest, OnlyTheFilesTheDeviceAcceptedCountAsSent) {
  // The device takes the second file and not the first, so a count taken from the front of the
  // list would name the wrong one.
  LocalSendReceiver receiver(theirs, home.path("phone"),
                             with([](Script& s) { s.accept = {"Screenshot 2.png"}; }));
  const SendOutcome outcome = send(receiver);
  EXPECT_TRUE(outcome.status.ok());
  EXPECT_EQ(outcome.delivered, std::vector<std::string>{shots[1]});
  EXPECT_FALSE(arrived("Screenshot 1.png"));
}

// A file counts as sent only once the device answered its upload: one that closes as the
// second upload begins, or answers it with an error, has only the first file counted.
TEST_F(LocalSendUploadTest, AFileCountsOnlyOnceTheDeviceAnsweredItsUpload) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*fault)(Script&);
    Reason reason;
  };
  const Case cases[] = {
      {"closes", [](Script& s) { s.closeAtFile = 1; }, Reason::lost},
      {"answers an error", [](Script& s) { s.failAtFile = 1; }, localSendRefusal(500).reason()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalSendReceiver receiver(theirs, home.path("phone"), with(c.fault));
    const SendOutcome outcome = send(receiver);
    EXPECT_EQ(outcome.status.reason(), c.reason) << outcome.status.detail();
    // In both cases the fault comes at index 1, when the first file has already been answered.
    EXPECT_EQ(outcome.delivered, std::vector<std::string>{shots[0]});
  }
}

TEST_F(LocalSendUploadTest, EachRefusalEndsTheSendInItsOwnWords) {
  for (const int status : {204, 403, 409, 429, 500}) {
    LocalSendReceiver receiver(theirs, home.path("phone"),
                               with([&](Script& s) { s.prepareStatus = status; }));
    const SendOutcome outcome = send(receiver);
    EXPECT_EQ(outcome.delivered, std::vector<std::string>{}) << status;
    // 204 means the device needs none of the files. The send ends well, yet `delivered` is empty,
    // so an ok status alone does not mean that anything went.
    if (status == 204) {
      EXPECT_TRUE(outcome.status.ok()) << "nothing needed is not a failure";
    } else {
      EXPECT_EQ(outcome.status.reason(), localSendRefusal(status).reason()) << status;
    }
  }
}

TEST_F(LocalSendUploadTest, APinIsAskedForAndTheRightOneSends) {
  // One receiver serves all three tries: no PIN, a wrong one, and the right one. Each try is a new
  // upload, so a refused one leaves nothing behind that stops the next.
  LocalSendReceiver receiver(theirs, home.path("phone"), with([](Script& s) { s.pin = "4711"; }));
  const SendOutcome asked = send(receiver);
  EXPECT_EQ(asked.status.reason(), Reason::needsPin);
  EXPECT_EQ(asked.delivered, std::vector<std::string>{});
  EXPECT_EQ(send(receiver, {}, "0000").status.reason(), Reason::needsPin)
      << "a wrong one is asked for again";
  const SendOutcome sent = send(receiver, {}, "4711");
  EXPECT_TRUE(sent.status.ok());
  EXPECT_EQ(sent.delivered, shots);
}

TEST_F(LocalSendUploadTest, NothingGoesToADeviceWhoseCertificateIsNotTheAnnouncedOne) {
  LocalSendReceiver receiver(theirs, home.path("phone"), {});
  // The sender's own fingerprint serves as a valid one that does not match the receiver's
  // certificate.
  const SendOutcome outcome = send(receiver, ours.fingerprint);  // announced another
  EXPECT_EQ(outcome.status.reason(), Reason::notTheDevice) << outcome.status.detail();
  // The offer already names the files, so the certificate has to be compared before the offer is
  // sent.
  EXPECT_EQ(receiver.prepares, 0) << "not even the offer reached it";
  EXPECT_EQ(outcome.delivered, std::vector<std::string>{});
}

// A device that announced HTTPS and then speaks plain HTTP is not the one announced: nothing is
// offered to it in the clear.
TEST_F(LocalSendUploadTest, ADeviceThatAnnouncedHttpsIsNeverSentToOverHttp) {
  LocalSendReceiver receiver(theirs, home.path("phone"), with([](Script& s) { s.http = true; }));
  FoundLocalSendDevice announced = receiver.found("Pixel 8");
  // found() describes the receiver as it runs, over HTTP; this makes the announcement claim HTTPS
  // instead.
  announced.device.https = true;
  std::optional<SendOutcome> outcome;
  LocalSendUpload upload(ours, self, announced, shots,
                         {{}, {}, [&](const SendOutcome& o) { outcome = o; }});
  upload.start();
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 10000));
  EXPECT_FALSE(outcome->status.ok());
  // An ended send is not enough: the count shows that no offer went out in plain HTTP before it
  // gave up.
  EXPECT_EQ(receiver.prepares, 0);
  EXPECT_EQ(outcome->delivered, std::vector<std::string>{});
}

TEST_F(LocalSendUploadTest, AFileChangedWhileThePersonDecidedIsRefusedByItsChecksum) {
  LocalSendReceiver receiver(theirs, home.path("phone"),
                             with([](Script& s) { s.decideAfterMs = 400; }));
  std::optional<SendOutcome> outcome;
  LocalSendUpload upload(ours, self, receiver.found("Pixel 8"), shots,
                         {{}, {}, [&](const SendOutcome& o) { outcome = o; }});
  upload.start();
  // Once the offer has arrived, its checksums are fixed, and the 400 ms the person takes leave
  // room to change the file.
  ASSERT_TRUE(spinUntil([&] { return receiver.prepares == 1; }, 5000));
  // Opening the stream empties the same file and writes new bytes into it, so an upload that
  // already has it open reads the changed content. The temporary stream closes at the end of the
  // statement, which flushes it.
  std::ofstream(shots[0]) << std::string(3000, 'z');  // same size, other bytes
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 5000));
  // 422 is the status for a checksum that does not match.
  EXPECT_EQ(outcome->status.reason(), localSendRefusal(422).reason());
  // The second file was untouched, but it does not go either: the refusal ends the send.
  EXPECT_EQ(outcome->delivered, std::vector<std::string>{});
}

// What goes is what was offered, read from the file opened for the offer: a link to a
// private file or a FIFO put in a screenshot's place meanwhile sends nothing of theirs and
// holds nothing up.
TEST_F(LocalSendUploadTest, WhatTakesAScreenshotsNameAfterTheOfferIsNotSent) {
  LocalSendReceiver receiver(theirs, home.path("phone"),
                             with([](Script& s) { s.decideAfterMs = 400; }));
  // As long as the first screenshot, so the size could not give the swap away.
  const std::string secret = home.write("private", std::string(3000, 's'));
  std::optional<SendOutcome> outcome;
  LocalSendUpload upload(ours, self, receiver.found("Pixel 8"), shots,
                         {{}, {}, [&](const SendOutcome& o) { outcome = o; }});
  upload.start();
  ASSERT_TRUE(spinUntil([&] { return receiver.prepares == 1; }, 5000));
  // Removing the name leaves the file itself alive while the upload has it open, so the offered
  // bytes can still be read. The link then takes the free name.
  std::filesystem::remove(shots[0]);
  std::filesystem::create_symlink(secret, shots[0]);
  std::filesystem::remove(shots[1]);
  // Opening a FIFO to read normally blocks until a writer comes, so an upload that opened the path
  // again would miss the five-second limit below.
  ASSERT_EQ(::mkfifo(shots[1].c_str(), 0600), 0);
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 5000));
  EXPECT_TRUE(outcome->status.ok()) << outcome->status.detail();
  // The original letters, not the 's' of the private file: nothing was read through the new link.
  EXPECT_EQ(arrived("Screenshot 1.png"), std::string(3000, 'a'));
  EXPECT_EQ(arrived("Screenshot 2.png"), std::string(70000, 'b'));
}

// A link or a FIFO where a screenshot was listed is not offered at all, and opening the FIFO
// does not wait for a writer.
TEST_F(LocalSendUploadTest, ALinkOrAFifoIsNeverOffered) {
  LocalSendReceiver receiver(theirs, home.path("phone"), {});
  const std::string secret = home.write("private", "secret");
  std::filesystem::remove(shots[0]);
  std::filesystem::create_symlink(secret, shots[0]);
  EXPECT_EQ(send(receiver).status.reason(), Reason::notFound);
  // Removes the link and not the file it points to.
  std::filesystem::remove(shots[0]);
  ASSERT_EQ(::mkfifo(shots[0].c_str(), 0600), 0);
  EXPECT_EQ(send(receiver).status.reason(), Reason::notFound);
  // The second screenshot was still an ordinary file both times, yet no offer was made for it
  // alone.
  EXPECT_EQ(receiver.prepares, 0);
}

TEST_F(LocalSendUploadTest, CancelIsToldToTheDeviceAtEveryStage) {
  {  // while the person decides: told, and the offer left
    // Three seconds of deciding leave time to cancel before any answer.
    LocalSendReceiver receiver(theirs, home.path("phone"),
                               with([](Script& s) { s.decideAfterMs = 3000; }));
    bool done = false;
    LocalSendUpload upload(ours, self, receiver.found("Pixel 8"), shots,
                           {{}, {}, [&](const SendOutcome&) { done = true; }});
    upload.start();
    ASSERT_TRUE(spinUntil([&] { return receiver.prepares == 1; }, 5000));
    upload.cancel();
    // Two separate signs are awaited: the waiting offer is dropped, and the device is told of the
    // cancel.
    EXPECT_TRUE(spinUntil([&] { return receiver.offerAbandoned; }, 3000));
    EXPECT_TRUE(spinUntil([&] { return receiver.cancelledWhileDeciding; }, 3000));
    EXPECT_FALSE(done) << "a cancelled send reports nothing";
  }
  {  // during the uploads: the device is told
    LocalSendReceiver receiver(theirs, home.path("phone"),
                               with([](Script& s) { s.answerUploadAfterMs = 2000; }));
    // No callbacks are given, since only the receiver's side is looked at here.
    LocalSendUpload upload(ours, self, receiver.found("Pixel 8"), shots, {});
    upload.start();
    // The first file is there but its answer is held back for two seconds, so the cancel comes in
    // the middle of an upload.
    ASSERT_TRUE(spinUntil([&] { return receiver.received.size() == 1; }, 5000));
    upload.cancel();
    EXPECT_TRUE(spinUntil([&] { return receiver.cancels == 1; }, 3000));
  }
}

TEST(LocalSendTransportWords, EveryRefusalHasItsOwnPlainWords) {
  testing::TempHome home;
  // Nothing is sent here; the transport is only asked for its wording.
  const LocalSendTransport transport(home.root(), "Tavrin");
  std::set<std::string> seen;
  // Nine statuses need nine different texts, including 418, which no other test here provokes.
  for (const int status : {204, 400, 401, 403, 409, 422, 429, 500, 418}) {
    const std::string words = transport.failureText(localSendRefusal(status), "Pixel 8");
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the device's name.
    EXPECT_EQ(words.rfind("Pixel 8 ", 0), 0u) << words;
    EXPECT_EQ(words.find("HTTP"), std::string::npos) << words;
    EXPECT_EQ(words.find(std::to_string(status)), std::string::npos) << words;
    // insert() reports false when the set already holds the text, which catches two statuses that
    // share their words.
    EXPECT_TRUE(seen.insert(words).second) << words;
  }
}

}  // namespace
}  // namespace tavrin
