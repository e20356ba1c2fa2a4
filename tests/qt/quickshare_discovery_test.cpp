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
#include <memory>

#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/mdns_discovery.h"
#include "nearby/quickshare/quickshare_connection.h"
#include "nearby/quickshare/quickshare_discovery.h"
#include "tests/qt/neighbour_network.h"
#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spinUntil;

// Another network of this computer's, on a veth pair whose far end stays here unaddressed:
// `address/24` on its near end, up or down; removed with it.
class LocalLink {
 public:
  LocalLink(const QString& name, const QString& address, bool up) : name_(name) {
    made_ = QProcess::execute("bash", {"-ec", QString("ip link add %1 type veth peer name %1p; "
                                                      "ip addr add %2/24 dev %1")
                                                  .arg(name, address)}) == 0 &&
            (!up || bringUp());
  }
  ~LocalLink() { QProcess::execute("ip", {"link", "del", name_}); }  // and its peer
  bool made() const { return made_; }
  bool bringUp() {
    return QProcess::execute(
               "bash", {"-ec", QString("ip link set %1p up; ip link set %1 up").arg(name_)}) == 0;
  }

 private:
  QString name_;
  bool made_ = false;
};

// A Quick Share instance name (endpoint "AbC1"), as phones announce it.
std::string quickShareInstance() {
  return quickshare::base64Url(std::string("\x23") + "AbC1" + "\xFC\x9F\x5E" +
                               std::string(2, '\0'));
}

class QuickShareDiscoveryTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  QProcess phone;
  quint16 port = 0;

  std::unique_ptr<testing::NeighbourNetwork> neighbour;
  QString ours, theirs;

  void SetUp() override {
    if (!std::getenv("TAVRIN_IN_NETNS")) GTEST_SKIP() << "only in a network namespace of its own";
    neighbour = std::make_unique<testing::NeighbourNetwork>();
    ASSERT_TRUE(neighbour->made());
    ours = neighbour->ours;
    theirs = neighbour->theirs;
  }
  void TearDown() override {
    phone.kill();
    phone.waitForFinished(2000);
    neighbour.reset();
  }
  void startPhone(QStringList arguments) {
    home.mkdir("phone");
    neighbour->start(
        phone, "python3",
        QStringList{QStringLiteral(TAVRIN_SOURCE_DIR "/tests/quickshare/quickshare_phone.py"),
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

// An answer that names an address on no network of this computer's, on another network than
// the one it came from, a loopback address or one of this computer's own is no phone to send
// to: Tavrin would talk to a local service, or to a host elsewhere.
TEST_F(QuickShareDiscoveryTest, AnAnswerThatPointsElsewhereThanAtAPhoneIsNotListed) {
  const LocalLink other(neighbour->net + "x", "10.216.0.1", true);  // no answer comes from it
  ASSERT_TRUE(other.made());
  for (const QString& address :
       {QString("203.0.113.7"), QString("10.216.0.7"), QString("127.0.0.1"), ours}) {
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

// A network whose interface is down is none of this computer's now: a phone there is not
// trusted until it is up again.
TEST(LocalNetworksNow, AreThoseOfInterfacesThatAreUp) {
  if (!std::getenv("TAVRIN_IN_NETNS")) GTEST_SKIP() << "only in a network namespace of its own";
  LocalLink link(QString("down%1").arg(::getpid() % 10000), "10.217.0.1", false);
  ASSERT_TRUE(link.made());
  const std::string instance = quickShareInstance();
  const auto listed = [&] {
    return phoneFrom(instance, "phone.local", QHostAddress("10.217.0.7"), 5000, {}, localNetworks(),
                     {})
        .has_value();
  };
  EXPECT_FALSE(listed()) << "a phone on a network that is down";
  ASSERT_TRUE(link.bringUp());
  EXPECT_TRUE(listed());
}

// Where the answer came from decides which network the phone must be on: Avahi tells the
// interface, Tavrin's own mDNS the sender.
TEST(PhoneFromAnAnswer, IsOnTheNetworkTheAnswerCameFrom) {
  const std::string instance = quickShareInstance();
  const LocalNetworks networks{
      {{QHostAddress("10.1.0.1"), 24, 2}, {QHostAddress("10.2.0.1"), 24, 3}},
      {QHostAddress("10.1.0.1"), QHostAddress("10.2.0.1"), QHostAddress("127.0.0.1")}};
  const struct {
    const char* address;
    AnswerOrigin origin;
    bool listed;
  } cases[] = {
      {"10.1.0.7", {2, {}}, true},
      {"10.1.0.7", {3, {}}, false},
      {"10.1.0.7", {0, QHostAddress("10.1.0.9")}, true},
      {"10.1.0.7", {0, QHostAddress("10.2.0.9")}, false},
      {"10.1.0.1", {2, {}}, false},
      {"10.3.0.7", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " heard on " + std::to_string(c.origin.interfaceIndex) +
                 " from " + c.origin.sender.toString().toStdString());
    EXPECT_EQ(
        phoneFrom(instance, "phone.local", QHostAddress(c.address), 5000, {}, networks, c.origin)
            .has_value(),
        c.listed);
  }
}

}  // namespace
}  // namespace tavrin
