// Quick Share phones found by Tavrin's own mDNS, against the test phone's responder, in a
// network namespace of the test's own: a phone by the name it publishes or by its host's, what
// it is then sent to, and a phone that withdraws.
#include <gtest/gtest.h>

#include <QProcess>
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

  void SetUp() override {
    if (!std::getenv("TAVRIN_IN_NETNS")) GTEST_SKIP() << "only in a network namespace of its own";
  }
  void TearDown() override {
    phone.kill();
    phone.waitForFinished(2000);
  }
  void startPhone(QStringList arguments) {
    home.mkdir("phone");
    phone.start("python3", QStringList{QStringLiteral(TAVRIN_SOURCE_DIR
                                                      "/tests/quickshare/quickshare_phone.py"),
                                       "--save", QString::fromStdString(home.path("phone")),
                                       "--log", QString::fromStdString(home.path("phone.log"))} +
                               arguments);
    ASSERT_TRUE(phone.waitForReadyRead(10000)) << phone.readAllStandardError().toStdString();
    port = static_cast<quint16>(phone.readLine().trimmed().mid(6).toUInt());
  }
};

TEST_F(QuickShareDiscoveryTest, APhoneIsListedByItsNameAndSentToWhereItSaysItListens) {
  startPhone({"--mdns", "Pixel 8"});
  MdnsDiscovery discovery;
  discovery.start();
  ASSERT_TRUE(spinUntil([&] { return discovery.phones().size() == 1; }, 5000));
  const FoundPhone found = discovery.phones()[0];
  EXPECT_EQ(found.name, "Pixel 8");
  EXPECT_EQ(found.address, QHostAddress(QHostAddress::LocalHost));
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
  startPhone({"--mdns-nameless", "--withdraw-after", "3"});
  MdnsDiscovery discovery;
  discovery.start();
  ASSERT_TRUE(spinUntil([&] { return discovery.phones().size() == 1; }, 5000));
  EXPECT_EQ(discovery.phones()[0].name, "android-test-phone");
  EXPECT_TRUE(spinUntil([&] { return discovery.phones().empty(); }, 6000));
}

// An answer naming an address on no network of this computer's is no phone to send to.
TEST_F(QuickShareDiscoveryTest, APhoneElsewhereThanTheLocalNetworksIsNotListed) {
  startPhone({"--mdns", "Pixel 8", "--address", "203.0.113.7"});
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
}

}  // namespace
}  // namespace tavrin
