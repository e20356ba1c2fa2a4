// The Quick Share transport's choice of the phone that scanned the window's code, over a
// discovery the test fills: the first phone to show the code is sent to by itself, once; a
// code two phones show (one copied it off the network) sends to neither; an earlier window's
// code to nobody.
#include <gtest/gtest.h>

#include <QHostAddress>

#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/quickshare_keys.h"
#include "nearby/quickshare/quickshare_transport.h"

namespace tavrin {
namespace {

class ListedPhones : public QuickShareDiscovery {
 public:
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool running() const override { return running_; }
  std::vector<FoundPhone> phones() const override { return phones_; }
  void show(std::vector<FoundPhone> phones) {
    phones_ = std::move(phones);
    emit changed();
  }

 private:
  bool running_ = false;
  std::vector<FoundPhone> phones_;
};

// The token a phone advertises after scanning `url`.
std::string tokenOf(const std::string& url) {
  const auto key = quickshare::fromBase64Url(url.substr(url.find("#key=") + 5));
  return quickshare::hkdfSha256(key.value_or(""), {}, "advertisingContext", 16);
}

FoundPhone phone(const std::string& id, const std::string& qrData = {}) {
  return {id, "Pixel " + id, QHostAddress(QHostAddress::LocalHost), 1000, qrData};
}

struct Fixture {
  ListedPhones* phones = new ListedPhones;
  QuickShareTransport transport{"Laptop", nullptr, std::unique_ptr<QuickShareDiscovery>(phones)};
  std::vector<std::string> asked;
  Fixture() {
    QObject::connect(&transport, &Transport::askedBy,
                     [this](const NearbyDevice& device) { asked.push_back(device.id); });
    transport.startLooking();
  }
};

TEST(QuickShareTransportTest, TheFirstPhoneToShowTheCodeIsSentToByItselfOnce) {
  Fixture f;
  const std::string token = tokenOf(f.transport.codeToScan());
  f.phones->show({phone("A")});
  EXPECT_TRUE(f.asked.empty());  // listed, not scanned
  f.phones->show({phone("A"), phone("B", token)});
  EXPECT_EQ(f.asked, std::vector<std::string>{"B"});
  // Another that shows it later (a copy) is not sent to, nor the same again.
  f.phones->show({phone("A"), phone("B", token), phone("C", token)});
  f.phones->show({phone("B", token)});
  EXPECT_EQ(f.asked, std::vector<std::string>{"B"});
}

TEST(QuickShareTransportTest, ACodeTwoPhonesShowOrAnEarlierWindowsSendsToNobody) {
  Fixture f;
  const std::string token = tokenOf(f.transport.codeToScan());
  f.phones->show({phone("B", token), phone("C", token)});
  f.phones->show({phone("B", token)});
  EXPECT_TRUE(f.asked.empty());

  // The next window has a new code: the old one is nobody's.
  f.transport.stopLooking();
  f.transport.startLooking();
  EXPECT_NE(tokenOf(f.transport.codeToScan()), token);
  f.phones->show({phone("B", token)});
  EXPECT_TRUE(f.asked.empty());
  f.phones->show({phone("B", tokenOf(f.transport.codeToScan()))});
  EXPECT_EQ(f.asked, std::vector<std::string>{"B"});

  // Without a window there is no code at all.
  f.transport.stopLooking();
  EXPECT_EQ(f.transport.codeToScan(), "");
}

}  // namespace
}  // namespace tavrin
