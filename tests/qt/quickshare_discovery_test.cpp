// Quick Share phones found by Tavrin's own mDNS, against the test phone's responder in a
// network namespace of its own, reached over a veth pair from the test's: a phone by the name
// it publishes or by its host's, what it is then sent to, a phone that withdraws, and answers
// that point elsewhere than at a phone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "nearby/quickshare/mdns_discovery.h"
#include "nearby/quickshare/quickshare_connection.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spinUntil;

class QuickShareDiscoveryTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  QProcess phone;
  quint16 port = 0;

  // The phone's namespace, and the two ends' addresses: each test's own.
  QString net, ours, theirs;

  void SetUp() override {
    if (!std::getenv("TAVRIN_IN_NETNS")) GTEST_SKIP() << "only in a network namespace of its own";
    static int made = 0;
    const int number = (::getpid() + made++) % 250;
    net = QString("qsd%1").arg(number);
    ours = QString("10.215.%1.1").arg(number);
    theirs = QString("10.215.%1.2").arg(number);
    ASSERT_EQ(QProcess::execute("bash", {"-ec", QString(R"(
      ip netns add %1
      ip link add %1a type veth peer name %1b netns %1
      ip addr add %2/24 dev %1a
      ip link set %1a up
      ip route replace 224.0.0.0/4 dev %1a
      ip -n %1 addr add %3/24 dev %1b
      ip -n %1 link set %1b up
      ip -n %1 link set lo up
      ip -n %1 route add default via %2)")
                                                    .arg(net, ours, theirs)}),
              0);
  }
  void TearDown() override {
    phone.kill();
    phone.waitForFinished(2000);
    if (net.isEmpty()) return;
    QProcess::execute("ip", {"link", "del", net + "a"});  // and its peer
    QProcess::execute("ip", {"netns", "del", net});
    // Multicast goes over loopback again, as the other tests of this namespace expect.
    QProcess::execute("ip", {"route", "replace", "224.0.0.0/4", "dev", "lo"});
  }
  void startPhone(QStringList arguments) {
    home.mkdir("phone");
    phone.start(
        "ip", QStringList{"netns", "exec", net, "python3",
                          QStringLiteral(TAVRIN_SOURCE_DIR "/tests/quickshare/quickshare_phone.py"),
                          "--listen", theirs, "--save", QString::fromStdString(home.path("phone")),
                          "--log", QString::fromStdString(home.path("phone.log"))} +
                  arguments);
    ASSERT_TRUE(phone.waitForReadyRead(10000)) << phone.readAllStandardError().toStdString();
    port = static_cast<quint16>(phone.readLine().trimmed().mid(6).toUInt());
  }
};

TEST_F(QuickShareDiscoveryTest, APhoneIsListedByItsNameAndSentToWhereItSaysItListens) {
  startPhone({"--mdns", "Pixel 8", "--address", theirs});
  MdnsDiscovery discovery;
  discovery.start();
  ASSERT_TRUE(spinUntil([&] { return discovery.phones().size() == 1; }, 5000));
  const FoundPhone found = discovery.phones()[0];
  EXPECT_EQ(found.name, "Pixel 8");
  EXPECT_EQ(found.address, QHostAddress(theirs));
  EXPECT_EQ(found.port, port);
  const std::string shot = home.write("Shots/Screenshot 1.png", std::string(70000, 'p'));
  QuickShareConnection connection(found.address, found.port, "Tavrin's laptop", {shot});
  std::optional<quickshare::OutgoingShare::Ending> ending;
  QObject::connect(&connection, &QuickShareConnection::ended,
                   [&](auto how, const Status&) { ending = how; });
  connection.start();
  ASSERT_TRUE(spinUntil([&] { return ending.has_value(); }, 10000));
  EXPECT_EQ(*ending, quickshare::OutgoingShare::Ending::sent);
}

TEST_F(QuickShareDiscoveryTest, ANamelessPhoneIsListedByItsHostAndAWithdrawnOneGoes) {
  startPhone({"--mdns-nameless", "--withdraw-after", "3", "--address", theirs});
  MdnsDiscovery discovery;
  discovery.start();
  ASSERT_TRUE(spinUntil([&] { return discovery.phones().size() == 1; }, 5000));
  EXPECT_EQ(discovery.phones()[0].name, "android-test-phone");
  EXPECT_TRUE(spinUntil([&] { return discovery.phones().empty(); }, 6000));
}

// An answer that names an address on no network of this computer's, a loopback address or
// one of this computer's own is no phone to send to: Tavrin would talk to a local service.
TEST_F(QuickShareDiscoveryTest, AnAnswerThatPointsElsewhereThanAtAPhoneIsNotListed) {
  for (const QString& address : {QString("203.0.113.7"), QString("127.0.0.1"), ours}) {
    SCOPED_TRACE(address.toStdString());
    std::remove(home.path("phone.log").c_str());
    startPhone({"--mdns", "Pixel 8", "--address", address});
    MdnsDiscovery discovery;
    discovery.start();
    const auto answered = [&] {
      std::ifstream in(home.path("phone.log"));
      std::string line;
      while (std::getline(in, line))
        if (line == "answered a query") return true;
      return false;
    };
    ASSERT_TRUE(spinUntil(answered, 5000));
    spinUntil([] { return false; }, 500);  // its answer read
    EXPECT_TRUE(discovery.phones().empty());
    phone.kill();
    phone.waitForFinished(2000);
  }
}

}  // namespace
}  // namespace tavrin
