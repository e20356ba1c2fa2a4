// GSConnect through its stand-in, held to GLib's own interface files.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <filesystem>

#include "tests/qt/nearby_sharing_fixture.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::NearbySharingTest;
using testing::spin;
using testing::spinUntil;

TEST_F(NearbySharingTest, GsconnectSharesEachFileThroughTheDevicesAction) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  const auto items = shots({"b 1.png", "a#2.png"});
  service->send(items);
  DeviceWindow* window = sendFromWindow(1);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->devices().at(0).transport, "GSConnect");
  ASSERT_TRUE(verdictArrived());
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  std::vector<std::string> shared;
  for (const auto& call : buses.mockCalls()) {
    if (call.find("\"Activate\"") == std::string::npos) continue;
    EXPECT_NE(call.find("/org/gnome/Shell/Extensions/GSConnect/Device/7f3a"), std::string::npos);
    EXPECT_NE(call.find("\"action\": \"shareFile\""), std::string::npos) << call;
    shared.push_back(call.substr(call.find("\"parameter\"")));
  }
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_NE(shared[0].find(home.path("Shots/b 1.png") + "\", false"), std::string::npos)
      << shared[0];
  EXPECT_NE(shared[1].find(home.path("Shots/a#2.png") + "\", false"), std::string::npos)
      << shared[1];
}

TEST_F(NearbySharingTest, ACancelledGsconnectBatchSharesNoMoreOfItsFilesAndTheNextSendGoes) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  GsconnectTransport gsconnect(
      buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000);
  ASSERT_TRUE(spinUntil([&] { return !gsconnect.devices().empty(); }, 3000));
  const NearbyDevice device = gsconnect.devices().at(0);
  const auto activations = [&] {
    std::vector<std::string> files;
    for (const auto& call : buses.mockCalls()) {
      if (call.find("\"shareFile\"") != std::string::npos)
        files.push_back(call.substr(call.find("\"parameter\"")));
    }
    return files;
  };
  int verdicts = 0;
  Transport::Handlers first;
  first.done = [&](const SendOutcome&) { ++verdicts; };
  gsconnect.send(device, shots({"1.png", "2.png", "3.png"}), std::move(first));
  ASSERT_TRUE(spinUntil([&] { return activations().size() == 1; }, 3000));
  gsconnect.cancel();  // between the batch's files; at once the next send
  bool done = false;
  Transport::Handlers next;
  next.done = [&](const SendOutcome& outcome) { done = outcome.status.ok(); };
  gsconnect.send(device, shots({"later.png"}), std::move(next));
  ASSERT_TRUE(spinUntil([&] { return done; }, 3000));
  spin(1000);  // what the cancelled batch would still have shared
  const auto shared = activations();
  ASSERT_EQ(shared.size(), 2u) << "the cancelled batch went on";
  EXPECT_NE(shared[1].find(home.path("Shots/later.png")), std::string::npos) << shared[1];
  EXPECT_EQ(verdicts, 0) << "the cancelled send was told its verdict";
}

// What GSConnect tells of each transfer decides what was sent: a file whose transfer failed,
// never began or never ended stays unsent, and the files after it still go.
TEST_F(NearbySharingTest, OnlyTheFilesGsconnectTellsArrivedAreSent) {
  const struct {
    const char* name;
    std::vector<std::string> mock;
    std::vector<std::string> delivered;  // of 1.png, 2.png, 3.png
    Reason reason;
    const char* told;    // of the first file that did not arrive
    int answerMs = 500;  // the transport's time for GSConnect's answer
    size_t bytes = 0;    // of each file, when it matters
  } cases[] = {
      {"one fails",
       {"--gs-fail", "2.png"},
       {"1.png", "3.png"},
       Reason::peerFailed,
       "GSConnect could not send \"2.png\" to Pixel 8."},
      {"all fail",
       {"--gs-fail", "1.png", "2.png", "3.png"},
       {},
       Reason::peerFailed,
       "GSConnect could not send \"1.png\" to Pixel 8."},
      {"never ends",
       {"--gs-transfer", "hang"},
       {},
       Reason::timedOut,
       "GSConnect did not finish sending \"1.png\" to Pixel 8."},
      {"the device goes",
       {"--gs-transfer", "drop"},
       {"1.png"},
       Reason::gone,
       "Pixel 8 went out of GSConnect's reach while it was sending."},
      {"all arrive", {}, {"1.png", "2.png", "3.png"}, Reason::ok, ""},
      {"told before the answer",
       {"--gs-reply-after", "300"},
       {"1.png", "2.png", "3.png"},
       Reason::ok,
       ""},
      // Only a notice of the file's own counts: not one of another file whose name holds
      // this one's, nor one that offers another choice.
      {"other files end meanwhile",
       {"--gs-transfer", "hang", "--gs-foreign", "11.png", "1.png.bak", "x_1.png"},
       {},
       Reason::timedOut,
       "GSConnect did not finish sending \"1.png\" to Pixel 8."},
      {"another choice about the file",
       {"--gs-transfer", "hang", "--gs-other-choice"},
       {},
       Reason::timedOut,
       "GSConnect did not finish sending \"1.png\" to Pixel 8."},
      {"its start told twice", {"--gs-repeat-start"}, {"1.png", "2.png", "3.png"}, Reason::ok, ""},
      // A transfer has twice the answer's time, and its file's own at 100 KB/s, from its start.
      {"ends after one answer time",
       {"--gs-end-after", "1500"},
       {"1.png", "2.png", "3.png"},
       Reason::ok,
       "",
       1000},
      {"a file that takes its time",
       {"--gs-end-after", "2500"},
       {"1.png", "2.png", "3.png"},
       Reason::ok,
       "",
       500,
       300 * 1024},
      {"answered well after its start",
       {"--gs-reply-after", "200", "--gs-end-after", "1600"},
       {"1.png", "2.png", "3.png"},
       Reason::ok,
       "",
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> mock = {"--gsconnect", "--gs-devices", "7f3a:Pixel 8"};
    mock.insert(mock.end(), c.mock.begin(), c.mock.end());
    buses.startMock(mock);
    GsconnectTransport gsconnect(
        buses.session(), [this] { return buses.sessionAddress().toStdString(); }, c.answerMs);
    ASSERT_TRUE(spinUntil([&] { return !gsconnect.devices().empty(); }, 3000));
    ASSERT_TRUE(spinUntil([&] { return gsconnect.reportsDelivery(); }, 3000));
    std::optional<SendOutcome> outcome;
    Transport::Handlers handlers;
    handlers.done = [&](const SendOutcome& o) { outcome = o; };
    const auto files = shots({"1.png", "2.png", "3.png"});
    if (c.bytes) {
      for (const auto& f : files)
        home.write("Shots/" + fs::path(f).filename().string(), std::string(c.bytes, 'p'));
    }
    gsconnect.send(gsconnect.devices().at(0), files, std::move(handlers));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 20000));
    EXPECT_EQ(outcome->status.reason(), c.reason);
    std::vector<std::string> expected;
    for (const auto& name : c.delivered) expected.push_back(home.path("Shots/" + name));
    EXPECT_EQ(outcome->delivered.value_or(files), expected);
    if (!outcome->status.ok()) {
      EXPECT_EQ(gsconnect.failureText(outcome->status, "Pixel 8"), c.told);
    }
    buses.stopMock();
  }
}

// A cancel while GSConnect sends a file stops that file too, before GSConnect told its start
// (it is cancelled once told) and after: GSConnect would finish it.
TEST_F(NearbySharingTest, ACancelDuringAGsconnectTransferCancelsIt) {
  for (const bool startHeard : {false, true}) {
    SCOPED_TRACE(startHeard ? "after its start" : "before its start");
    buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8", "--gs-transfer", "hang"});
    GsconnectTransport gsconnect(
        buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000);
    ASSERT_TRUE(spinUntil([&] { return !gsconnect.devices().empty(); }, 3000));
    ASSERT_TRUE(spinUntil([&] { return gsconnect.reportsDelivery(); }, 3000));
    bool told = false;
    Transport::Handlers handlers;
    handlers.done = [&](const SendOutcome&) { told = true; };
    gsconnect.send(gsconnect.devices().at(0), shots({"1.png", "2.png"}), std::move(handlers));
    ASSERT_TRUE(spinUntil([&] { return logged("\"shareFile\""); }, 3000));
    if (startHeard) {
      ASSERT_TRUE(spinUntil([&] { return logged("7f3a|transfer-1"); }, 3000));
      spin(300);  // and on the monitor's connection
    }
    gsconnect.cancel();
    EXPECT_TRUE(spinUntil([&] { return logged("\"parameter\": [\"transfer-1\"]"); }, 3000))
        << buses.mockCalls().back();
    spin(300);
    EXPECT_FALSE(told) << "the cancelled send was told its verdict";
    EXPECT_FALSE(logged("2.png")) << "the cancelled batch went on";
    buses.stopMock();
  }
}

// Without GSConnect's notices (no GTK notification service), each file is handed over, one
// at a time, and the send says only that.
TEST_F(NearbySharingTest, UnheardGsconnectSendsAreHandedOver) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8", "--gs-transfer", "silent"});
  GsconnectTransport gsconnect(
      buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000);
  ASSERT_TRUE(spinUntil([&] { return !gsconnect.devices().empty(); }, 3000));
  std::optional<SendOutcome> outcome;
  Transport::Handlers handlers;
  handlers.done = [&](const SendOutcome& o) { outcome = o; };
  gsconnect.send(gsconnect.devices().at(0), shots({"1.png", "2.png"}), std::move(handlers));
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 3000));
  EXPECT_TRUE(outcome->status.ok());
  EXPECT_FALSE(outcome->delivered);
  EXPECT_FALSE(gsconnect.reportsDelivery());
}

// The files that arrived are sent; the notice says which did not, and why.
TEST_F(NearbySharingTest, AGsconnectBatchWithAFailedFileRecordsTheRestAndSaysSo) {
  buses.startMock(
      {"--gsconnect", "--gs-devices", "7f3a:Pixel 8", "--gs-fail", "b.png", "--notifications"});
  std::vector<std::unique_ptr<Transport>> transports;
  transports.push_back(std::make_unique<GsconnectTransport>(
      buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000));
  auto* gsconnect = transports.back().get();
  services = std::make_unique<NearbySharingServices>(std::move(transports), buses.session());
  ASSERT_TRUE(spinUntil([&] { return gsconnect->reportsDelivery(); }, 3000));
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  const auto items = shots({"a.png", "b.png", "c.png"});
  service->send(items);
  ASSERT_TRUE(sendFromWindow(1));
  ASSERT_TRUE(verdictArrived());
  ASSERT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  EXPECT_EQ(verdicts->shared, (std::vector<std::string>{items[0], items[2]}));
  EXPECT_TRUE(spinUntil(
      [&] {
        return logged(
            "Sent 2 of 3 screenshots to \\u2068Pixel 8\\u2069\\nGSConnect could not send "
            "\\\"b.png\\\" to \\u2068Pixel 8\\u2069.");
      },
      3000))
      << buses.mockCalls().back();
}

// What a daemon reads is the file the user saw, held in a private folder from Send on: a link
// to a private file put in a screenshot's place meanwhile is not what it gets.
TEST_F(NearbySharingTest, ADaemonGetsTheHeldFileNotWhatTookItsName) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  std::vector<std::unique_ptr<Transport>> transports;
  transports.push_back(std::make_unique<GsconnectTransport>(
      buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000));
  auto* gsconnect = transports.back().get();
  const std::string held = home.path("support/sending");
  services = std::make_unique<NearbySharingServices>(std::move(transports),
                                                     QDBusConnection(QString()), held);
  ASSERT_TRUE(spinUntil([&] { return gsconnect->reportsDelivery(); }, 3000));
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  const auto items = shots({"a.png", "b.png"});
  const std::string secret = home.write("private", "SECRT");  // the same size
  service->send(items);
  ASSERT_TRUE(sendFromWindow(1));
  // Swapped at once; GSConnect takes b.png only after a.png has arrived.
  std::filesystem::remove(items[1]);
  std::filesystem::create_symlink(secret, items[1]);
  ASSERT_TRUE(verdictArrived());
  ASSERT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  EXPECT_EQ(verdicts->shared, items) << "the files the user saw are the ones recorded";
  std::vector<std::string> shared;
  for (const auto& call : buses.mockCalls()) {
    if (call.find("\"shareFile\"") != std::string::npos) shared.push_back(call);
  }
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_NE(shared[1].find(held + "/send-"), std::string::npos) << "not a held file: " << shared[1];
  EXPECT_NE(shared[1].find("/b.png\""), std::string::npos) << "the device sees its name";
  EXPECT_NE(shared[1].find("\"read\": \"b.png\""), std::string::npos) << shared[1];
  EXPECT_FALSE(std::filesystem::exists(held) && !std::filesystem::is_empty(held))
      << "the held files stay after the send";
}

// The stand-in must refuse what GLib's action exporter refuses, or a wrongly wrapped
// parameter passes here and fails at every real GSConnect.
TEST_F(NearbySharingTest, GsconnectStandInRefusesAParameterOfAnotherType) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  QDBusArgument file;
  file.beginStructure();
  file << QString("/tmp/a.png") << false;
  file.endStructure();
  const struct {
    const char* form;
    QVariant parameter;
    bool accepted;
  } cases[] = {
      {"(sb) in av", QVariant::fromValue(file), true},
      {"v around (sb) in av", QVariant::fromValue(QDBusVariant(QVariant::fromValue(file))), false},
      {"s in av", QVariant(QString("/tmp/a.png")), false},
  };
  for (const auto& c : cases) {
    const auto call =
        QDBusMessage::createMethodCall("org.gnome.Shell.Extensions.GSConnect",
                                       "/org/gnome/Shell/Extensions/GSConnect/Device/7f3a",
                                       "org.gtk.Actions", "Activate")
        << QString("shareFile") << QVariantList{c.parameter} << QVariantMap();
    const QDBusMessage reply = buses.session().call(call, QDBus::Block, 2000);
    if (c.accepted) {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
          << c.form << ": " << reply.errorMessage().toStdString();
    } else {
      EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << c.form;
      EXPECT_TRUE(reply.errorMessage().startsWith("Invalid parameter for action 'shareFile'"))
          << c.form << ": " << reply.errorMessage().toStdString();
    }
  }
}

}  // namespace
}  // namespace tavrin
