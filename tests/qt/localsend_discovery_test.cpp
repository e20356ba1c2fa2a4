// LocalSend discovery against test devices of both app versions. Multicast must not leave the
// machine: these run only inside a network namespace of their own whose loopback carries the
// multicast group (the LocalSendInOwnNetwork test in CTest makes it).
#include "nearby/localsend/localsend_discovery.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QUdpSocket>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "tests/localsend/localsend_peer.h"
#include "tests/localsend/localsend_receiver.h"
#include "tests/qt/neighbour_network.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::LocalSendPeer;
using testing::spinUntil;

// The test device as a program on a neighbour host, announcing itself as it starts; what it
// says is counted from its log.
class NeighbourDevice {
 public:
  NeighbourDevice(const testing::NeighbourNetwork& neighbour, const testing::TempHome& home,
                  const QStringList& options)
      : log_(home.path("neighbour.log")) {
    std::remove(log_.c_str());
    neighbour.start(process_, TAVRIN_LOCALSEND_DEVICE,
                    QStringList{"--identity", QString::fromStdString(home.path("neighbour")),
                                "--into", QString::fromStdString(home.path("neighbour-files")),
                                "--log", QString::fromStdString(log_)} +
                        options);
    ready = spinUntil([this] { return said("ready", true) > 0; }, 10000);
    if (!ready) std::fprintf(stderr, "%s", process_.readAllStandardError().constData());
  }
  bool ready = false;
  ~NeighbourDevice() {
    process_.terminate();
    process_.waitForFinished(2000);
  }
  int said(const std::string& line, bool prefix = false) const {
    std::ifstream in(log_);
    int count = 0;
    for (std::string l; std::getline(in, l);) count += prefix ? l.rfind(line, 0) == 0 : l == line;
    return count;
  }

 private:
  std::string log_;
  QProcess process_;
};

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
  // A LocalSend device named "Pixel 8" that counts the registrations it gets, on every
  // address of this computer's, its identity in `folder`.
  struct Phone {
    LocalSendIdentity identity;
    std::unique_ptr<testing::LocalSendReceiver> receiver;
    int registered = 0;
  };
  std::unique_ptr<Phone> phone(const std::string& folder) {
    auto phone = std::make_unique<Phone>();
    phone->identity = *localSendIdentity(home.path(folder));
    phone->receiver = std::make_unique<testing::LocalSendReceiver>(
        phone->identity, home.path(folder + "-files"), testing::LocalSendReceiver::Script{},
        QHostAddress::AnyIPv4);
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

// A device on another host that starts after Tavrin began looking is answered: a v1.18 one by
// a registration on its port, a v1.17 one (which has none) on the group.
TEST_F(LocalSendDiscoveryTest, AnAnnouncementIsAnsweredAsItsVersionExpects) {
  for (const bool v117 : {false, true}) {
    SCOPED_TRACE(v117 ? "v1.17" : "v1.18");
    testing::NeighbourNetwork neighbour;
    ASSERT_TRUE(neighbour.made());
    LocalSendDiscovery discovery(identity, self);
    discovery.start();
    testing::spin(2500);  // past the start's announcements
    NeighbourDevice device(neighbour, home, v117 ? QStringList{"--v1.17"} : QStringList{});
    ASSERT_TRUE(device.ready);
    EXPECT_TRUE(
        spinUntil([&] { return device.said(v117 ? "group answer" : "register") > 0; }, 3000))
        << "not answered";
    EXPECT_TRUE(spinUntil([&] { return foundNamed(discovery, "Pixel 8").has_value(); }, 3000));
  }
}

// Only what another host says on the group is answered: an announcement sent to this computer
// alone, or one from a loopback address (a local program, or a forged one that names another
// service's port), is never registered with; and one host is registered with once a round,
// whatever devices it says it is.
TEST_F(LocalSendDiscoveryTest, OnlyAnAnnouncementOfAnotherHostOnTheGroupIsAnswered) {
  testing::NeighbourNetwork neighbour;
  ASSERT_TRUE(neighbour.made());
  LocalSendDiscovery discovery(identity, self);
  discovery.start();
  testing::spin(2500);  // past the start's announcements
  const auto announcement = [](const std::string& fingerprint, quint16 port) {
    return QByteArray::fromStdString(
        R"({"alias":"Pixel 8","version":"2.1","deviceModel":"Pixel","deviceType":"mobile",)"
        R"("fingerprint":")" +
        fingerprint + R"(","port":)" + std::to_string(port) +
        R"(,"protocol":"https","download":false,"announce":true})");
  };
  const QHostAddress group(QString::fromLatin1(kLocalSendMulticastGroup));
  QUdpSocket sender;
  ASSERT_TRUE(sender.bind(QHostAddress::AnyIPv4, 0));
  const auto alone = phone("alone");
  sender.writeDatagram(announcement(alone->identity.fingerprint, alone->receiver->port()),
                       QHostAddress::LocalHost, kLocalSendPort);
  testing::spin(1000);
  EXPECT_FALSE(foundNamed(discovery, "Pixel 8")) << "a datagram to this computer alone was heard";
  // On the group from this computer's own address (over the pair, looped back), and from
  // loopback: listed, never answered.
  for (const QString& over : {neighbour.net + "a", QString("lo")}) {
    SCOPED_TRACE(over.toStdString());
    const auto local = phone("from-" + over.toStdString());
    sender.setMulticastInterface(QNetworkInterface::interfaceFromName(over));
    sender.writeDatagram(announcement(local->identity.fingerprint, local->receiver->port()), group,
                         kLocalSendPort);
    testing::spin(1500);
    EXPECT_TRUE(foundNamed(discovery, "Pixel 8"));
    EXPECT_EQ(local->registered, 0) << "an announcement from this computer was answered";
  }

  NeighbourDevice device(neighbour, home, {});
  ASSERT_TRUE(device.ready);
  ASSERT_TRUE(spinUntil([&] { return device.said("register") > 0; }, 3000)) << "not answered";
  // The same host again, as another device (not heard by the device there): no second
  // registration this round.
  QProcess forged;
  neighbour.start(forged, "python3",
                  {"-c",
                   "import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
                   "s.setsockopt(socket.IPPROTO_IP,socket.IP_MULTICAST_LOOP,0); "
                   "s.sendto(sys.argv[1].encode(),(sys.argv[2],int(sys.argv[3])))",
                   QString::fromUtf8(announcement(std::string(64, 'A'), kLocalSendPort)),
                   kLocalSendMulticastGroup, QString::number(kLocalSendPort)});
  ASSERT_TRUE(forged.waitForFinished(5000));
  ASSERT_EQ(forged.exitCode(), 0) << forged.readAllStandardError().toStdString();
  testing::spin(1500);
  EXPECT_EQ(device.said("register"), 1) << "one host was registered with twice in a round";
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
  discovery.start();
  // A device the user added by its address is kept, however many others are heard after it.
  const auto added = phone("added");
  std::optional<Status> adding;
  discovery.addAt("127.0.0.1:" + std::to_string(added->receiver->port()),
                  [&](const Status& status) { adding = status; });
  ASSERT_TRUE(spinUntil([&] { return adding.has_value(); }, 5000));
  ASSERT_TRUE(adding->ok()) << adding->detail();
  int changes = 0;
  QObject::connect(&discovery, &LocalSendDiscovery::changed, [&] { ++changes; });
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
  EXPECT_LE(discovery.devices().size(), LocalSendDiscovery::kMaxDevices + 1);  // and the added
  EXPECT_LT(changes, 20) << "every announcement refreshed the list";
  EXPECT_TRUE(foundNamed(discovery, "Pixel 8")) << "the device added by its address went";
}

// A device with its encryption off may say any fingerprint, an HTTPS device's too: it is listed
// beside that device, never in its place.
TEST_F(LocalSendDiscoveryTest, AnHttpDeviceNeverStandsInForAnHttpsOneOfItsFingerprint) {
  LocalSendDiscovery discovery(identity, self);
  discovery.start();
  const std::string fingerprint(64, 'C');
  QUdpSocket sender;
  for (const auto& [protocol, port] : {std::pair{"https", 53320}, std::pair{"http", 53399}}) {
    const std::string announcement =
        R"({"alias":"Pixel 8","version":"2.1","deviceModel":"Pixel","deviceType":"mobile",)"
        R"("fingerprint":")" +
        fingerprint + R"(","port":)" + std::to_string(port) + R"(,"protocol":")" + protocol +
        R"(","download":false,"announce":false})";
    sender.writeDatagram(QByteArray::fromStdString(announcement),
                         QHostAddress(QString::fromLatin1(kLocalSendMulticastGroup)),
                         kLocalSendPort);
    testing::spin(300);
  }
  ASSERT_TRUE(spinUntil([&] { return discovery.devices().size() == 2; }, 3000))
      << discovery.devices().size() << " listed";
  for (const auto& d : discovery.devices())
    EXPECT_EQ(d.device.port, d.device.https ? 53320 : 53399) << (d.device.https ? "https" : "http");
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
