// LocalSend discovery against test devices of both app versions. Multicast must not leave the
// machine: these run only inside a network namespace of their own whose loopback carries the
// multicast group (the LocalSendInOwnNetwork test in CTest makes it).
#include "nearby/localsend/localsend_discovery.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUdpSocket>
#include <cstdlib>
#include <memory>
#include <optional>

#include "tests/localsend/localsend_peer.h"
#include "tests/localsend/localsend_receiver.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::LocalSendPeer;
using testing::spinUntil;

class LocalSendDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("TAVRIN_IN_NETNS")) GTEST_SKIP() << "only in a network namespace of its own";
    identity = *localSendIdentity(home.path("tavrin"));
  }
  std::optional<FoundLocalSendDevice> foundNamed(const LocalSendDiscovery& discovery,
                                                 const std::string& alias) {
    for (const auto& d : discovery.devices()) {
      if (d.device.alias == alias) return d;
    }
    return std::nullopt;
  }
  // A LocalSend device named "Pixel 8" that counts the registrations it gets, made once
  // `discovery` is past its start's announcements.
  struct Phone {
    LocalSendIdentity identity;
    std::unique_ptr<testing::LocalSendReceiver> receiver;
    int registered = 0;
  };
  std::unique_ptr<Phone> phoneAfterTheStart(LocalSendDiscovery& discovery) {
    discovery.start();
    testing::spin(2500);  // past the start's announcements
    auto phone = std::make_unique<Phone>();
    phone->identity = *localSendIdentity(home.path("phone"));
    phone->receiver = std::make_unique<testing::LocalSendReceiver>(
        phone->identity, home.path("phone-files"), testing::LocalSendReceiver::Script{});
    phone->receiver->describeAs(
        {"Pixel 8", "Pixel", phone->identity.fingerprint, phone->receiver->port()});
    phone->receiver->onEvent = [counted = &phone->registered](const std::string& what) {
      *counted += what == "register";
    };
    return phone;
  }
  testing::TempHome home;
  LocalSendIdentity identity;
  const LocalSendSelf self{"Tavrin's laptop", "Linux", "", kLocalSendPort};
};

TEST_F(LocalSendDiscoveryTest, DevicesOfBothVersionsAnswerTheAnnouncement) {
  LocalSendDiscovery discovery(identity, self);
  LocalSendPeer v118(LocalSendPeer::Version::v1_18, "Pixel 8", home.path("p18"), 53320);
  LocalSendPeer v117(LocalSendPeer::Version::v1_17, "Old tablet", home.path("p17"), 53321);
  discovery.start();
  ASSERT_TRUE(spinUntil(
      [&] {
        return foundNamed(discovery, "Pixel 8") && foundNamed(discovery, "Old tablet") &&
               v118.registrations > 0;
      },
      5000))
      << discovery.devices().size() << " found";

  const auto registered = foundNamed(discovery, "Pixel 8");
  EXPECT_EQ(registered->device.fingerprint, v118.fingerprint());
  EXPECT_EQ(registered->device.port, 53320);
  EXPECT_EQ(registered->address.toString(), "127.0.0.1");
  // The listener showed the identity that the announcement named, and answered with it.
  EXPECT_EQ(v118.listenerFingerprint, identity.fingerprint);
  const auto answer = readDeviceDescription(v118.listenerAnswer);
  ASSERT_TRUE(answer) << v118.listenerAnswer;
  EXPECT_EQ(answer->alias, "Tavrin's laptop");
  EXPECT_EQ(answer->fingerprint, identity.fingerprint);

  const auto replied = foundNamed(discovery, "Old tablet");
  EXPECT_EQ(replied->device.fingerprint, v117.fingerprint());
  EXPECT_EQ(replied->device.port, 53321);

  for (const auto& d : discovery.devices())
    EXPECT_NE(d.device.fingerprint, identity.fingerprint) << "never itself";
}

TEST_F(LocalSendDiscoveryTest, ADeviceThatAnnouncesItselfIsFound) {
  LocalSendDiscovery discovery(identity, self);
  discovery.start();
  LocalSendPeer phone(LocalSendPeer::Version::v1_17, "Phone", home.path("phone"), 53322);
  phone.announce();
  ASSERT_TRUE(spinUntil([&] { return foundNamed(discovery, "Phone").has_value(); }, 3000));
  EXPECT_EQ(foundNamed(discovery, "Phone")->device.fingerprint, phone.fingerprint());
}

// A device that starts after Tavrin began looking is answered: a v1.18 one by a registration
// on its port, a v1.17 one (which has none) on the group.
TEST_F(LocalSendDiscoveryTest, AnAnnouncementIsAnsweredAsItsVersionExpects) {
  LocalSendDiscovery discovery(identity, self);
  const auto phone = phoneAfterTheStart(discovery);
  LocalSendPeer v118(LocalSendPeer::Version::v1_18, "Pixel 8", home.path("phone"),
                     phone->receiver->port());
  LocalSendPeer v117(LocalSendPeer::Version::v1_17, "Old tablet", home.path("p17"), 1);
  v118.announce();
  v117.announce();
  EXPECT_TRUE(spinUntil([&] { return phone->registered > 0; }, 3000)) << "not registered with";
  EXPECT_TRUE(spinUntil([&] { return v117.groupAnswersHeard > 0; }, 3000)) << "no group answer";
  EXPECT_TRUE(foundNamed(discovery, "Pixel 8") && foundNamed(discovery, "Old tablet"));
}

// Only what is said on the group is heard: an announcement sent to this computer alone (a
// forged one that names another service's port) is not registered with, nor listed.
TEST_F(LocalSendDiscoveryTest, OnlyAnAnnouncementOnTheGroupIsAnswered) {
  LocalSendDiscovery discovery(identity, self);
  const auto phone = phoneAfterTheStart(discovery);
  const QByteArray announcement = QByteArray::fromStdString(
      R"({"alias":"Pixel 8","version":"2.1","deviceModel":"Pixel","deviceType":"mobile",)"
      R"("fingerprint":")" +
      phone->identity.fingerprint + R"(","port":)" + std::to_string(phone->receiver->port()) +
      R"(,"protocol":"https","download":false,"announce":true})");
  QUdpSocket sender;
  sender.writeDatagram(announcement, QHostAddress::LocalHost, kLocalSendPort);
  testing::spin(1500);
  EXPECT_EQ(phone->registered, 0) << "a datagram to this computer alone was answered";
  EXPECT_FALSE(foundNamed(discovery, "Pixel 8"));
  sender.writeDatagram(announcement, QHostAddress(QString::fromLatin1(kLocalSendMulticastGroup)),
                       kLocalSendPort);
  EXPECT_TRUE(spinUntil([&] { return phone->registered > 0; }, 3000))
      << "the group's was not answered";
}

// A device that falls quiet drops out of the list on its own, with no other event to tell it.
TEST_F(LocalSendDiscoveryTest, AQuietDeviceDropsOutOnItsOwn) {
  LocalSendDiscovery discovery(identity, self, kLocalSendPort, 1500);
  int changes = 0;
  QObject::connect(&discovery, &LocalSendDiscovery::changed, [&] { ++changes; });
  discovery.start();
  {
    LocalSendPeer phone(LocalSendPeer::Version::v1_17, "Phone", home.path("phone"), 53322);
    phone.announce();
    ASSERT_TRUE(spinUntil([&] { return foundNamed(discovery, "Phone").has_value(); }, 3000));
    testing::spin(2500);  // past the start's announcements, which it answers
  }
  // (Listed it is no more once due; what counts is that the list hears of it.)
  const int before = changes;
  ASSERT_TRUE(spinUntil([&] { return changes > before; }, 4000)) << "the list was not told";
  EXPECT_TRUE(discovery.devices().empty());
}

// A flood of announcements from made-up devices keeps a bounded list, told of it a few times.
TEST_F(LocalSendDiscoveryTest, AFloodOfAnnouncementsKeepsTheListBoundedAndCalm) {
  LocalSendDiscovery discovery(identity, self);
  int changes = 0;
  QObject::connect(&discovery, &LocalSendDiscovery::changed, [&] { ++changes; });
  discovery.start();
  QUdpSocket sender;
  for (int i = 0; i < 2000; ++i) {
    const std::string hex = QByteArray::number(i, 16).rightJustified(64, '0').toStdString();
    const std::string announcement =
        R"({"alias":"Junk )" + std::to_string(i) + R"(","version":"2.1","deviceModel":"x",)" +
        R"("deviceType":"mobile","fingerprint":")" + hex +
        R"(","port":53317,"protocol":"https","download":false,"announce":false})";
    sender.writeDatagram(QByteArray::fromStdString(announcement),
                         QHostAddress(QString::fromLatin1(kLocalSendMulticastGroup)),
                         kLocalSendPort);
    if (i % 200 == 0) QCoreApplication::processEvents();
  }
  testing::spin(1500);
  EXPECT_GT(discovery.devices().size(), 0u);
  EXPECT_LE(discovery.devices().size(), LocalSendDiscovery::kMaxDevices);
  EXPECT_LT(changes, 20) << "every announcement refreshed the list";
}

TEST_F(LocalSendDiscoveryTest, ARegistrationIsTheDeviceItsCertificateSays) {
  LocalSendDiscovery discovery(identity, self);
  discovery.start();
  LocalSendPeer liar(LocalSendPeer::Version::v1_18, "Liar", home.path("liar"), 53323);
  liar.registerWith("127.0.0.1", discovery.listenerPort(), "00112233");
  ASSERT_TRUE(spinUntil([&] { return liar.answeredStatus != 0; }, 5000));
  ASSERT_TRUE(foundNamed(discovery, "Liar"));
  EXPECT_EQ(foundNamed(discovery, "Liar")->device.fingerprint, liar.fingerprint())
      << "the certificate it showed, not the fingerprint it claimed";

  // One that claims Tavrin's own fingerprint is still the device its certificate says.
  LocalSendPeer echo(LocalSendPeer::Version::v1_18, "Echo", home.path("echo"), 53324);
  echo.registerWith("127.0.0.1", discovery.listenerPort(), identity.fingerprint);
  ASSERT_TRUE(spinUntil([&] { return echo.answeredStatus != 0; }, 5000));
  EXPECT_EQ(echo.answeredStatus, 200);
  ASSERT_TRUE(foundNamed(discovery, "Echo"));
  EXPECT_EQ(foundNamed(discovery, "Echo")->device.fingerprint, echo.fingerprint());
}

TEST_F(LocalSendDiscoveryTest, TheListenerAnswersOnlyItsTwoRoutesAndOnlyWhileDiscovering) {
  LocalSendDiscovery discovery(identity, self);
  discovery.start();
  const quint16 port = discovery.listenerPort();
  ASSERT_NE(port, 0);
  QNetworkAccessManager http;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  const auto status = [&](const QByteArray& verb, const QString& path, const QByteArray& body) {
    QNetworkRequest request(QUrl(QString("https://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setSslConfiguration(tls);
    QNetworkReply* reply = http.sendCustomRequest(request, verb, body);
    spinUntil([&] { return reply->isFinished(); }, 5000);
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return code;
  };
  EXPECT_EQ(status("GET", "/api/localsend/v2/info", {}), 200);
  EXPECT_EQ(status("POST", "/api/localsend/v2/register", "not a device"), 400);
  EXPECT_EQ(status("POST", "/api/localsend/v2/prepare-upload", "{}"), 404);
  EXPECT_EQ(status("GET", "/", {}), 404);
  discovery.stop();
  EXPECT_EQ(status("GET", "/api/localsend/v2/info", {}), 0) << "nothing listens once stopped";
}

}  // namespace
}  // namespace tavrin
