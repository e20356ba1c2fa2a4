// LocalSend behind the device window: found while the window is open, sent to, and what the
// device's person decides. Multicast must not leave the machine: these run only inside a
// network namespace of their own (the LocalSendInOwnNetwork test in CTest makes it).
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSslSocket>
#include <cstdlib>
#include <optional>

#include "core/file_io.h"
#include "nearby/gsconnect/gsconnect_transport.h"
#include "nearby/kdeconnect/kde_connect_transport.h"
#include "nearby/localsend/localsend_transport.h"
#include "nearby/nearby_sharing.h"
#include "tests/localsend/localsend_peer.h"
#include "tests/localsend/localsend_receiver.h"
#include "tests/qt/private_buses.h"
#include "tests/qt/qt_wait.h"
#include "tests/qt/sharing_test_support.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::deviceWindow;
using testing::LocalSendPeer;
using testing::LocalSendReceiver;
using testing::spinUntil;
using testing::Verdicts;

// Takes a whole send through the device window: finding a device, choosing it, its person's
// answer, and the verdict handed to the delegate. SetUp builds the sharing services around a
// LocalSend transport, open() starts a send of two screenshots and returns the window, and
// sendToTheFirst() chooses the top row and clicks Send. The far end is a LocalSendReceiver that
// takes the files, usually with a LocalSendPeer that makes it known; where the address is typed
// in, there is no peer. Tests wait by spinning until a condition holds, and most end on
// `verdicts->seen` becoming non-empty before they look at what was shared.
class LocalSendSharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp here and keeps the test body from running, so nothing below it
    // opens a socket outside the namespace.
    if (!std::getenv("TAVRIN_IN_NETNS")) GTEST_SKIP() << "only in a network namespace of its own";
    createDirectories(home.path("phone"));
    // The receiver and the peer both use this identity, so the fingerprint that is announced
    // belongs to the certificate the receiver shows.
    phoneIdentity = *localSendIdentity(home.path("phone-identity"));
    // Filled with push_back because a unique_ptr cannot be copied out of an initializer list.
    std::vector<std::unique_ptr<Transport>> transports;
    transports.push_back(
        std::make_unique<LocalSendTransport>(home.path("support"), "Tavrin's laptop"));
    services = std::make_unique<NearbySharingServices>(std::move(transports));
    // Each file holds its own name as its content, so a test can tell from the bytes alone which
    // one arrived.
    for (const char* name : {"Screenshot 1.png", "Screenshot 2.png"})
      items.push_back(home.write(std::string("Shots/") + name, name));
  }
  // Opens the window for the screenshots; nothing chosen yet.
  DeviceWindow* open() {
    service = services->nearbySharing();
    if (!service) return nullptr;
    // Set before send(), so that no verdict can come while there is nobody to record it.
    service->setDelegate(verdicts);
    EXPECT_TRUE(service->canSend(items)) << "the window opens to look";
    service->send(items);
    DeviceWindow* window = nullptr;
    // The assignment inside the condition keeps the window that was found. After a timeout it is
    // still null, which the caller's ASSERT_TRUE reports.
    spinUntil([&] { return (window = deviceWindow()) != nullptr; });
    return window;
  }
  // Waits up to five seconds for a device to be listed, and returns false if none is. The row is
  // made current before the click, because Send goes to the chosen row.
  bool sendToTheFirst(DeviceWindow* window) {
    if (!spinUntil([&] { return !window->devices().empty(); }, 5000)) return false;
    window->findChild<QListWidget*>("devices")->setCurrentRow(0);
    window->findChild<QPushButton*>("send")->click();
    return true;
  }
  // Reads the label afresh at each call, so it can be polled as the text changes.
  QString status(DeviceWindow* window) { return window->findChild<QLabel*>("status")->text(); }

  // A v1.18 phone whose person answers as the script says, found once the window looks.
  struct Phone {
    Phone(LocalSendSharingTest& test, const LocalSendReceiver::Script& script)
        : receiver(test.phoneIdentity, test.home.path("phone"), script),
          peer(LocalSendPeer::Version::v1_18, "Pixel 8", test.home.path("phone-identity"),
               receiver.port()) {}
    // Must stay above `peer`: members are initialized in the order they are declared, and the peer
    // is given this receiver's port.
    LocalSendReceiver receiver;
    LocalSendPeer peer;
  };

  // Declared first and so destroyed last, after the services that were given paths inside it.
  testing::TempHome home;
  LocalSendIdentity phoneIdentity;
  // Tests that need other transports, or a service that has seen no device yet, replace this
  // before they call open().
  std::unique_ptr<NearbySharingServices> services;
  std::shared_ptr<SharingService> service;
  // An entry in `seen` is empty when the send succeeded and holds an error otherwise, a cancel
  // included. That is why success is checked with EXPECT_FALSE. `shared` lists the paths that
  // went.
  std::shared_ptr<Verdicts> verdicts = std::make_shared<Verdicts>();
  std::vector<std::string> items;
};

TEST_F(LocalSendSharingTest, ADeviceFoundWhileTheWindowIsOpenGetsWhatItsPersonAccepts) {
  LocalSendReceiver::Script script;
  script.accept = {"Screenshot 2.png"};
  // The pause leaves time to read the waiting status before the answer replaces it.
  script.decideAfterMs = 1500;
  Phone phone(*this, script);
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(sendToTheFirst(window)) << "no device answered";
  // The row joins the device's alias and its model, while the waiting status below uses the alias
  // alone.
  EXPECT_EQ(window->devices().at(0).name, "Pixel 8 (Pixel)");
  EXPECT_EQ(window->devices().at(0).transport, "LocalSend");
  EXPECT_TRUE(spinUntil([&] { return status(window) == "Waiting for Pixel 8 to accept…"; }, 3000))
      << status(window).toStdString();
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 10000));
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  // Paths are compared, not bare names: items[1] is the full path of Screenshot 2.png.
  EXPECT_EQ(verdicts->shared, std::vector<std::string>{items[1]}) << "only what was accepted";
  EXPECT_EQ(readWholeFile(home.path("phone/Screenshot 2.png")), "Screenshot 2.png");
}

TEST_F(LocalSendSharingTest, APinIsAskedForInADialog) {
  LocalSendReceiver::Script script;
  // An offer without this PIN is turned away, which makes the window ask for it and offer again.
  script.pin = "4711";
  Phone phone(*this, script);
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(sendToTheFirst(window));
  QInputDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        // The dialog is looked for among all top-level windows. The cast gives null for other
        // widgets, so the search passes over them and over hidden ones.
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->isVisible() && (dialog = qobject_cast<QInputDialog*>(w))) return true;
        }
        return false;
      },
      5000))
      << "no PIN dialog";
  EXPECT_TRUE(dialog->labelText().contains(
      QString::fromStdString(testing::isolated("Pixel 8") + " asks for its PIN")))
      << dialog->labelText().toStdString();
  // Setting the text and accepting stands for typing the PIN and pressing OK.
  dialog->setTextValue("4711");
  dialog->accept();
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 10000));
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  // Both files go after the PIN, so the first, refused offer cost nothing.
  EXPECT_EQ(verdicts->shared, items);
}

TEST_F(LocalSendSharingTest, ADevicesPersonWhoCancelsKeepsWhatArrivedAndTheRestUnsent) {
  // The person cancels as the second file begins: the first arrived and counts as sent (the
  // notice says the rest did not go, and why); the second stays unsent.
  LocalSendReceiver::Script script;
  // Files are counted from zero, so 1 is the second one.
  script.cancelAtFile = 1;
  Phone phone(*this, script);
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(sendToTheFirst(window));
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 10000));
  // A send that got at least one file across before the person cancelled gives a verdict without
  // an error.
  ASSERT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  ASSERT_EQ(verdicts->shared.size(), 1u);
  // Keeps what follows the last slash: a path ending in "Shots/Screenshot 1.png" becomes
  // "Screenshot 1.png".
  EXPECT_EQ(verdicts->shared[0].substr(verdicts->shared[0].rfind('/') + 1), "Screenshot 1.png");
  EXPECT_EQ(phone.receiver.received, std::vector<std::string>{"Screenshot 1.png"});
}

TEST_F(LocalSendSharingTest, ADeviceTheNetworkHidesIsAddedByItsAddressAndSentTo) {
  // Found by nobody: its announcements never arrive, it hears none.
  LocalSendReceiver receiver(phoneIdentity, home.path("phone"), {});
  // With no peer to announce it, this description is what the window can learn of the device once
  // its address is typed. The port has to be the receiver's own.
  receiver.describeAs({"Pixel 8", "Pixel", phoneIdentity.fingerprint, receiver.port()});
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  auto* add = window->findChild<QPushButton*>("add by address");
  ASSERT_TRUE(add) << "no way to add a device by its address";
  // Clicks the button, waits for the dialog among the window's children, and enters the address as
  // a person would. If no dialog comes, the failure is recorded and the lambda returns without
  // touching the null pointer.
  const auto type = [&](const std::string& address) {
    add->click();
    QInputDialog* ask = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (ask = window->findChild<QInputDialog*>()) != nullptr; }));
    if (!ask) return;
    ask->setTextValue(QString::fromStdString(address));
    ask->accept();
  };
  // The first three are turned down as text: a host name, an address with a path, and a port above
  // 65535. The last is well formed, but nothing answers there, so its message differs.
  const struct {
    std::string address, says;
  } refused[] = {
      {"phone.local", "\"phone.local\" is not an IP address (such as 192.168.1.20)."},
      {"127.0.0.1/api", "\"127.0.0.1/api\" is not an IP address (such as 192.168.1.20)."},
      {"127.0.0.1:70000", "\"127.0.0.1:70000\" is not an IP address (such as 192.168.1.20)."},
      {"127.0.0.1:1",
       "No LocalSend answers at 127.0.0.1:1. Check the address in the device's "
       "LocalSend, and that LocalSend is open on it."},
  };
  for (const auto& [address, says] : refused) {
    type(address);
    // Each message quotes its own address, so the status left by the round before cannot satisfy
    // this wait.
    EXPECT_TRUE(spinUntil([&] { return status(window) == QString::fromStdString(says); }, 5000))
        << address << ": " << status(window).toStdString();
    EXPECT_TRUE(window->devices().empty()) << address;
  }
  // The same loopback address as in the refused cases, now with the port the receiver listens on.
  type("127.0.0.1:" + std::to_string(receiver.port()));
  ASSERT_TRUE(spinUntil([&] { return !window->devices().empty(); }, 5000))
      << status(window).toStdString();
  EXPECT_EQ(window->devices().at(0).name, "Pixel 8 (Pixel)");
  EXPECT_EQ(window->devices().at(0).id, phoneIdentity.fingerprint) << "its certificate's";
  ASSERT_TRUE(sendToTheFirst(window));
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 10000));
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  EXPECT_EQ(receiver.received, (std::vector<std::string>{"Screenshot 1.png", "Screenshot 2.png"}));
}

// A device with its encryption off is reached over plain HTTP, found or added by its address,
// and its row says so without calling it an impostor.
TEST_F(LocalSendSharingTest, ADeviceWithEncryptionOffIsSentToOverHttpAndMarked) {
  for (const bool byAddress : {false, true}) {
    SCOPED_TRACE(byAddress ? "added by its address" : "found");
    // A fresh recorder for each pass: the first pass leaves an entry in `seen`, and the wait for
    // the second verdict would end at once.
    verdicts = std::make_shared<Verdicts>();
    // Nothing kept from the first look, which would list the device already.
    std::vector<std::unique_ptr<Transport>> transports;
    transports.push_back(
        std::make_unique<LocalSendTransport>(home.path("support"), "Tavrin's laptop"));
    services = std::make_unique<NearbySharingServices>(std::move(transports));
    LocalSendReceiver::Script script;
    script.http = true;
    LocalSendReceiver receiver(phoneIdentity, home.path("phone"), script);
    // With encryption off there is no certificate to take a fingerprint from, so any string serves
    // as the device's identifier.
    LocalSendSelf self{"Pixel 8", "Pixel", "random-string", receiver.port()};
    self.https = false;
    receiver.describeAs(self);
    // Filled only in the pass where the device is found. Declared outside the if, so that it goes
    // on announcing until the pass ends.
    std::optional<LocalSendPeer> peer;
    if (!byAddress) {
      peer.emplace(LocalSendPeer::Version::v1_17, "Pixel 8", home.path("phone-identity"),
                   receiver.port());
      // The same string as in the receiver's description, so the announcement and the answer name
      // one device.
      peer->claimFingerprint("random-string");
      peer->speaksHttp();
    }
    DeviceWindow* window = open();
    ASSERT_TRUE(window);
    if (byAddress) {
      window->findChild<QPushButton*>("add by address")->click();
      QInputDialog* ask = nullptr;
      ASSERT_TRUE(spinUntil([&] { return (ask = window->findChild<QInputDialog*>()) != nullptr; }));
      ask->setTextValue(QString::fromStdString("127.0.0.1:" + std::to_string(receiver.port())));
      ask->accept();
    }
    ASSERT_TRUE(spinUntil([&] { return !window->devices().empty(); }, 5000))
        << status(window).toStdString();
    const QListWidgetItem* row = window->findChild<QListWidget*>("devices")->item(0);
    // The whole row is compared: the name, the transport, and the note that the connection is
    // unencrypted.
    EXPECT_EQ(row->text().toStdString(),
              testing::isolated("Pixel 8 (Pixel)") + " — LocalSend, unencrypted");
    EXPECT_TRUE(row->toolTip().startsWith("Encryption is off in this device's LocalSend"))
        << row->toolTip().toStdString();
    ASSERT_TRUE(sendToTheFirst(window));
    ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 10000));
    EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
    EXPECT_EQ(receiver.received,
              (std::vector<std::string>{"Screenshot 1.png", "Screenshot 2.png"}));
    // Lets this pass's window go first. Otherwise open() in the next pass could pick up the old
    // window through deviceWindow().
    spinUntil([] { return deviceWindow() == nullptr; });
  }
}

// Cancel while a file goes up reaches the device as its /cancel: it keeps no part of it.
TEST_F(LocalSendSharingTest, ACancelDuringTheUploadIsToldToTheDevice) {
  LocalSendReceiver::Script script;
  script.answerUploadAfterMs = 5000;      // the first file is still going up
  script.slowToTakeConnectionsMs = 1500;  // and the cancel's connection waits to be taken
  Phone phone(*this, script);
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(sendToTheFirst(window));
  // The receiver has the first file but holds back its answer for five seconds, so from here the
  // upload counts as under way.
  ASSERT_TRUE(spinUntil([&] { return phone.receiver.received.size() == 1; }, 5000));
  // Accepted, the upload under way: the window says so, not that it waits.
  EXPECT_TRUE(spinUntil(
      [&] {
        return status(window).toStdString() ==
               "Sending to " + testing::isolated("Pixel 8 (Pixel)") + "\u2026";
      },
      3000))
      << status(window).toStdString();
  window->findChild<QPushButton*>("cancel")->click();
  // Longer than the 1.5 seconds the receiver takes to accept a connection, which the cancel has to
  // sit through.
  EXPECT_TRUE(spinUntil([&] { return phone.receiver.cancels == 1; }, 5000))
      << "the device was not told";
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }));
  // A cancel by the user here is reported as an error marked cancelled, not as a success or an
  // ordinary failure.
  EXPECT_TRUE(verdicts->seen[0] && verdicts->seen[0]->cancelled());
}

// A device with its encryption off has no certificate to tell it by: a cancel from another
// host is not its person's, and the send goes on.
TEST_F(LocalSendSharingTest, ACancelFromAnotherHostLeavesASendOverHttpGoing) {
  LocalSendReceiver::Script script;
  script.http = true;
  // Keeps each upload open for 1.5 seconds, so the stranger's cancel can fall in the middle of the
  // send.
  script.answerUploadAfterMs = 1500;
  LocalSendReceiver receiver(phoneIdentity, home.path("phone"), script);
  LocalSendSelf self{"Pixel 8", "Pixel", "random-string", receiver.port()};
  self.https = false;
  receiver.describeAs(self);
  LocalSendPeer peer(LocalSendPeer::Version::v1_17, "Pixel 8", home.path("phone-identity"),
                     receiver.port());
  peer.claimFingerprint("random-string");
  peer.speaksHttp();
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(sendToTheFirst(window));
  ASSERT_TRUE(spinUntil([&] { return receiver.received.size() == 1; }, 5000));
  QSslSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress("127.0.0.2"), 0));
  // Only an encrypted channel is wanted here; without this, a certificate that no known authority
  // signed would end the handshake.
  stranger.setPeerVerifyMode(QSslSocket::VerifyNone);
  // This goes to Tavrin's own LocalSend port, not to the receiver's: a device's cancel arrives
  // where Tavrin listens.
  stranger.connectToHostEncrypted("127.0.0.1", kLocalSendPort);
  ASSERT_TRUE(spinUntil([&] { return stranger.isEncrypted(); }, 3000));
  stranger.write(
      "POST /api/localsend/v2/cancel HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Length: 0\r\n\r\n");
  // A reply line shows that the request was read. Without this check the test would also pass if
  // the cancel had never arrived.
  ASSERT_TRUE(spinUntil([&] { return stranger.canReadLine(); }, 3000)) << "not heard";
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 10000));
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  // Both files in order: the send neither stopped nor began again.
  EXPECT_EQ(receiver.received, (std::vector<std::string>{"Screenshot 1.png", "Screenshot 2.png"}));
}

// Ten thousand announcements in ten seconds, from another process: the window lists a bounded
// few and a click on Cancel is handled while the flood still runs, not after it.
TEST_F(LocalSendSharingTest, AFloodOfAnnouncementsLeavesTheWindowAnswering) {
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  QProcess flood;
  // The arguments are the number of announcements and the seconds they are spread over, about a
  // thousand a second.
  flood.start("python3",
              {TAVRIN_SOURCE_DIR "/tests/localsend/announcement_flood.py", "10000", "10"});
  // The script's first output is taken as the sign that it has begun.
  ASSERT_TRUE(flood.waitForReadyRead(5000)) << "the flood did not begin";
  // More than ten rows show that the flood really reaches the window before its answers are timed.
  ASSERT_TRUE(spinUntil([&] { return window->devices().size() > 10; }, 3000));
  testing::spin(1000);
  // If the flood were already over, a quick answer to the click would prove nothing.
  ASSERT_EQ(flood.state(), QProcess::Running);
  window->findChild<QPushButton*>("cancel")->click();
  // One second is far less than what is left of the ten-second flood, so a click queued behind it
  // would miss this limit.
  EXPECT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 1000));
  EXPECT_EQ(flood.state(), QProcess::Running) << "the click waited for the flood's end";
  EXPECT_LE(window->devices().size(), LocalSendDiscovery::kMaxDevices);
  // Killed and then waited for, so that the QProcess is not destroyed while its process still
  // runs.
  flood.kill();
  flood.waitForFinished();
}

TEST_F(LocalSendSharingTest, TheWindowSaysWhatToDoWhenNoDeviceAnswers) {
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  // Only the opening words are checked here, because the lines after them depend on which services
  // run.
  EXPECT_TRUE(spinUntil([&] { return status(window).startsWith("No device answers yet."); }, 6000))
      << status(window).toStdString();
  window->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }));
  // An assertion, since the next line looks inside the error.
  ASSERT_TRUE(verdicts->seen[0]);
  EXPECT_TRUE(verdicts->seen[0]->cancelled());
}

TEST_F(LocalSendSharingTest, TheHintNamesEveryServiceThatRunsAndWhatItNeeds) {
  // GSConnect and KDE Connect run, with nothing paired; LocalSend finds no one.
  testing::PrivateBuses buses;
  buses.startMock({"--kdeconnect", "--gsconnect"});
  std::vector<std::unique_ptr<Transport>> transports;
  transports.push_back(
      std::make_unique<LocalSendTransport>(home.path("support"), "Tavrin's laptop"));
  // Held in variables of their own type until present() has been checked; after the move into
  // `transports` these pointers are null.
  auto kde = std::make_unique<KdeConnectTransport>(
      buses.session(), [&] { return buses.sessionAddress().toStdString(); }, 2000);
  auto gs = std::make_unique<GsconnectTransport>(
      buses.session(), [&] { return buses.sessionAddress().toStdString(); }, 2000);
  // Both must have noticed their service on the bus before the window opens, or its hint could
  // lack a paragraph.
  ASSERT_TRUE(spinUntil([&] { return kde->present() && gs->present(); }, 3000));
  transports.push_back(std::move(kde));
  transports.push_back(std::move(gs));
  // Takes the place of the services from SetUp, which know LocalSend alone.
  services = std::make_unique<NearbySharingServices>(std::move(transports));
  DeviceWindow* window = open();
  ASSERT_TRUE(window);
  // One paragraph for each transport, in the order they were added: LocalSend, KDE Connect,
  // GSConnect. The comparison is exact, so a changed word in any of them must be changed here too.
  const QString expected = QString::fromStdString(
      "No device answers yet.\n"
      "Open LocalSend on the phone or computer: it must be on the same network as this "
      "computer, and a firewall here must let LocalSend's port 53317 through (UDP and TCP). A "
      "device it still cannot find can be added by its address.\n"
      "KDE Connect runs here, but no paired phone or computer is in reach: pair it in KDE "
      "Connect's settings (the other device needs the KDE Connect app, on the same network).\n"
      "GSConnect runs here, but no paired phone or computer is in reach: pair it in GSConnect's "
      "settings (the other device needs the KDE Connect app, on the same network).");
  EXPECT_TRUE(spinUntil([&] { return status(window) == expected; }, 6000))
      << status(window).toStdString();
  window->findChild<QPushButton*>("cancel")->click();
}

}  // namespace
}  // namespace tavrin
