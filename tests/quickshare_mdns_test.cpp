// Tavrin's own mDNS: its query, and the records of answers read with bounds and gathered into
// the phones that can be reached, until they say goodbye or their time runs out.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "nearby/quickshare/mdns_messages.h"

namespace tavrin::quickshare {
namespace {

const std::string kType = "_FC9F5ED42C8A._tcp.local";

std::string u16(int v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}
std::string u32(std::uint32_t v) {
  return u16(static_cast<int>(v >> 16)) + u16(static_cast<int>(v & 0xffff));
}
std::string name(const std::string& dotted) {
  std::string out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
    out.push_back(static_cast<char>(dot - start));
    out += dotted.substr(start, dot - start);
    start = dot + 1;
  }
  return out + std::string(1, '\0');
}
std::string record(const std::string& owner, int type, std::uint32_t ttl, const std::string& data) {
  return owner + u16(type) + u16(0x8001) + u32(ttl) + u16(static_cast<int>(data.size())) + data;
}
std::string response(const std::vector<std::string>& records) {
  std::string out =
      u16(0) + u16(0x8400) + u16(0) + u16(static_cast<int>(records.size())) + u16(0) + u16(0);
  for (const auto& r : records) out += r;
  return out;
}
// A phone's whole answer: the instance named by a pointer back to the PTR's target.
std::string phoneAnswer(std::uint32_t ttl, const std::string& instance = "IwABCDr8n14AAA",
                        const std::string& host = "Pixel-8.local") {
  const std::string ptrTarget = name(instance + "." + kType);
  const std::size_t targetAt = 12 + name(kType).size() + 10;  // where the PTR's data begins
  const std::string pointer{static_cast<char>(0xc0), static_cast<char>(targetAt)};
  return response({
      record(name(kType), 12, ttl, ptrTarget),
      record(pointer, 33, ttl, u16(0) + u16(0) + u16(48123) + name(host)),
      record(pointer, 16, ttl, std::string("\x06n=abcd", 7) + std::string("\x00", 1)),
      record(name(host), 1, 120, std::string("\x0a\x00\x00\x02", 4)),
  });
}

TEST(MdnsTest, TheQueryAsksForThePointersOfTheServiceType) {
  const std::string query = mdnsQuery(kType);
  EXPECT_EQ(query.substr(0, 12), std::string("\0\0\0\0\0\1\0\0\0\0\0\0", 12));
  EXPECT_EQ(query.substr(12), name(kType) + u16(12) + u16(1));
}

TEST(MdnsTest, APhonesAnswerGivesItsInstanceHostPortAddressAndTexts) {
  MdnsServices services(kType);
  const auto records = readMdnsResponse(phoneAnswer(120));
  ASSERT_TRUE(records);
  EXPECT_TRUE(services.add(*records, 0));
  const auto found = services.found(1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].instance, "IwABCDr8n14AAA");  // its case kept: it is base64
  EXPECT_EQ(found[0].host, "Pixel-8.local");
  EXPECT_EQ(found[0].port, 48123);
  EXPECT_EQ(found[0].address, std::string("\x0a\x00\x00\x02", 4));
  EXPECT_EQ(found[0].texts, (std::vector<std::string>{"n=abcd", ""}));
  // Its time runs out; or it says goodbye before.
  EXPECT_TRUE(services.found(119).size() == 1 && services.found(121).empty());
  services.add(*readMdnsResponse(phoneAnswer(0)), 2);
  EXPECT_TRUE(services.found(3).empty());
}

TEST(MdnsTest, PacketsThatBreakDnssFormatAreRefused) {
  const std::string header = u16(0) + u16(0x8400) + u16(0) + u16(1) + u16(0) + u16(0);
  const std::string loop{static_cast<char>(0xc0), 12};  // a pointer to itself
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a query",
       u16(0) + u16(0) + u16(1) + u16(0) + u16(0) + u16(0) + name(kType) + u16(12) + u16(1)},
      {"a cut header", std::string("\0\0\x84", 3)},
      {"a pointer loop", header + loop + u16(1) + u16(1) + u32(1) + u16(0)},
      {"a pointer past the end",
       header + std::string("\xc0\xff", 2) + u16(1) + u16(1) + u32(1) + u16(0)},
      {"a label past the end", header + std::string("\x3fshort", 6)},
      {"data longer than the packet",
       header + name("a.local") + u16(1) + u16(1) + u32(1) + u16(40) + "abcd"},
      {"a TXT string past its data", header + name("a.local") + u16(16) + u16(1) + u32(1) + u16(3) +
                                         std::string("\x05"
                                                     "ab",
                                                     3)},
      {"more records than any packet holds",
       u16(0) + u16(0x8400) + u16(0) + u16(60000) + u16(0) + u16(0)},
  };
  for (const auto& [what, packet] : cases) EXPECT_FALSE(readMdnsResponse(packet)) << what;
}

TEST(MdnsTest, OnlyInstancesOfTheServiceWithAnAddressAreFound) {
  MdnsServices services(kType);
  // Another service's pointer, and an instance whose host has no address yet.
  const std::string other =
      response({record(name("_other._tcp.local"), 12, 120, name("x._other._tcp.local"))});
  const std::string noAddress = response({
      record(name(kType), 12, 120, name("IwABCDr8n14AAA." + kType)),
      record(name("IwABCDr8n14AAA." + kType), 33, 120, u16(0) + u16(0) + u16(1) + name("h.local")),
  });
  services.add(*readMdnsResponse(other), 0);
  services.add(*readMdnsResponse(noAddress), 0);
  EXPECT_TRUE(services.found(1).empty());
  services.add(*readMdnsResponse(
                   response({record(name("H.LOCAL"), 1, 120, std::string("\x0a\x00\x00\x03", 4))})),
               1);
  ASSERT_EQ(services.found(2).size(), 1u);  // names match whatever their case
}

// A flood of made-up phones, from one sender or from many, never keeps a phone that answers
// out of the list: one sender holds a few entries, and a full list makes room by the entry
// heard from longest ago.
TEST(MdnsTest, AFloodOfAnswersNeverKeepsAnAnsweringPhoneOut) {
  for (const bool oneSender : {true, false}) {
    SCOPED_TRACE(oneSender ? "one sender" : "many senders");
    MdnsServices services(kType);
    double now = 0;
    for (int i = 0; i < 5000; ++i) {
      const std::string id = "Junk" + std::to_string(i);
      services.add(*readMdnsResponse(phoneAnswer(120, id, id + ".local")), now += 0.001,
                   oneSender ? "10.0.0.66"
                             : "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    }
    services.add(*readMdnsResponse(phoneAnswer(120)), now += 0.001, "10.0.0.2");
    const auto found = services.found(now);
    EXPECT_LE(found.size(), MdnsServices::kMaxEntries);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& s) {
      return s.instance == "IwABCDr8n14AAA";
    })) << "the answering phone is not listed";
    if (oneSender) {
      EXPECT_LE(found.size(), MdnsServices::kMaxPerSource + 1);
    }
  }
}

}  // namespace
}  // namespace tavrin::quickshare
