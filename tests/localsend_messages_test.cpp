// The LocalSend messages: what this computer says, and what it takes from a device.
#include "nearby/localsend/localsend_messages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

using nlohmann::json;

// The expectations below repeat these values as literals, so a change here has to be made there
// too.
const LocalSendSelf self{"Tavrin's laptop", "Linux", "ABCDEF0123", 53317};

TEST(LocalSendMessages, WhatThisComputerSaysIsReadBackAsADevice) {
  // The three states are an announcement, an answer to one, and a description where the question
  // does not arise. The last must leave the key out altogether rather than write false, while the
  // reader reports a missing key as false.
  for (const std::optional<bool> announce :
       {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    const std::string text = selfDescription(self, announce);
    const json object = json::parse(text);
    EXPECT_EQ(object.contains("announce"), announce.has_value()) << text;
    EXPECT_EQ(object["version"], "2.1");
    EXPECT_EQ(object["protocol"], "https");
    EXPECT_EQ(object["deviceType"], "desktop");
    const auto device = readDeviceDescription(text);
    ASSERT_TRUE(device) << text;
    EXPECT_EQ(device->alias, "Tavrin's laptop");
    EXPECT_EQ(device->fingerprint, "ABCDEF0123");
    EXPECT_EQ(device->port, 53317);
    EXPECT_TRUE(device->https);
    EXPECT_EQ(device->announce, announce.value_or(false));
  }
}

TEST(LocalSendMessages, ADevicesDescriptionIsCheckedBeforeItIsTaken) {
  const std::string phone =
      R"({"alias":"Pixel 8","version":"2.1","deviceModel":"Google","deviceType":"mobile",)"
      R"("fingerprint":"9F86D081","port":53318,"protocol":"https","download":false,)"
      R"("announce":true})";
  const auto taken = readDeviceDescription(phone);
  ASSERT_TRUE(taken);
  // The three flags at the end are https, download and announce, matching "https", false and true
  // in the text above.
  EXPECT_EQ(*taken, (LocalSendDevice{"Pixel 8", "2.1", "Google", "mobile", "9F86D081", 53318, true,
                                     false, true}));

  // The refused cases start from the smallest accepted description, an alias and a fingerprint,
  // and spoil one thing, so a failure points to a single rule. Port 70000 is past the 16-bit limit
  // of 65535. In the last case the value of "x" alone has kMaxLocalSendMessageBytes bytes, so the
  // text around it takes the message over the bound.
  const struct {
    const char* what;
    std::string text;
    bool taken;
  } cases[] = {
      {"the fewest fields", R"({"alias":"A","fingerprint":"F"})", true},
      {"a null model", R"({"alias":"A","fingerprint":"F","deviceModel":null})", true},
      {"plain http", R"({"alias":"A","fingerprint":"F","protocol":"http"})", true},
      {"no alias", R"({"fingerprint":"F"})", false},
      {"an empty alias", R"({"alias":"","fingerprint":"F"})", false},
      {"no fingerprint", R"({"alias":"A"})", false},
      {"a fingerprint as a number", R"({"alias":"A","fingerprint":7})", false},
      {"port 0", R"({"alias":"A","fingerprint":"F","port":0})", false},
      {"port 70000", R"({"alias":"A","fingerprint":"F","port":70000})", false},
      {"port as text", R"({"alias":"A","fingerprint":"F","port":"53317"})", false},
      {"port with a fraction", R"({"alias":"A","fingerprint":"F","port":53317.5})", false},
      {"another protocol", R"({"alias":"A","fingerprint":"F","protocol":"ftp"})", false},
      {"announce as text", R"({"alias":"A","fingerprint":"F","announce":"yes"})", false},
      {"an alias of 300 bytes", R"({"alias":")" + std::string(300, 'a') + R"(","fingerprint":"F"})",
       false},
      {"an array", R"([{"alias":"A","fingerprint":"F"}])", false},
      {"broken JSON", R"({"alias":"A","fingerprint":"F")", false},
      {"over the size bound",
       R"({"alias":"A","fingerprint":"F","x":")" + std::string(kMaxLocalSendMessageBytes, 'x') +
           R"("})",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readDeviceDescription(c.text).has_value(), c.taken) << c.what;
  }
  // What is shown is one line, and an unknown type is a desktop, as the app reads it.
  const auto odd = readDeviceDescription(
      R"({"alias":"Evil\nLine\u0007","fingerprint":"F","deviceType":"toaster"})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->alias, "Evil Line ");
  EXPECT_EQ(odd->deviceType, "desktop");
}

TEST(LocalSendMessages, ThePreparationOffersEachFileWithItsFacts) {
  // The second file holds the edge values: a name with a byte that UTF-8 never uses, a size of 0
  // and a modification time of 0. The space after \xff matters, since a hex escape takes in every
  // hex digit that follows it.
  const std::vector<LocalSendFile> files{
      {"f1", "Screenshot 1.png", 295, "image/png", "ab12", 1798732800.5},
      {"f2", std::string("bad \xff name.png"), 0, "image/png", "cd34", 0}};
  const json body = json::parse(prepareUploadRequest(self, files));
  EXPECT_EQ(body["info"]["alias"], "Tavrin's laptop");
  EXPECT_EQ(body["info"]["fingerprint"], "ABCDEF0123");
  EXPECT_FALSE(body["info"].contains("announce"));
  ASSERT_EQ(body["files"].size(), 2u);
  const json& first = body["files"]["f1"];
  EXPECT_EQ(first["id"], "f1");
  EXPECT_EQ(first["fileName"], "Screenshot 1.png");
  EXPECT_EQ(first["size"], 295);
  EXPECT_EQ(first["fileType"], "image/png");
  EXPECT_EQ(first["sha256"], "ab12");
  // Times are seconds since 1970 in UTC: 1798732800.5 is 20818 whole days and 57600.5 seconds,
  // which is 16:00:00.500 on the last day of 2026.
  EXPECT_EQ(first["metadata"]["modified"], "2026-12-31T16:00:00.500Z");
  EXPECT_EQ(body["files"]["f2"]["fileName"], "bad \xEF\xBF\xBD name.png")
      << "a name that is not UTF-8 is still sent, with the replacement character";
  EXPECT_EQ(body["files"]["f2"]["metadata"]["modified"], "1970-01-01T00:00:00.000Z");
  // Times out of range are clamped instead of refused: a negative one to the epoch, a huge one to
  // the last second that a four-digit year can hold. 1e300 fits no integer type, so it has to be
  // bounded before any conversion.
  EXPECT_EQ(iso8601Utc(-5), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(iso8601Utc(1e300), "9999-12-31T23:59:59.000Z");
}

TEST(LocalSendMessages, OnlyTokensForOfferedFilesAreTaken) {
  const std::set<std::string> offered{"f1", "f2", "f3"};
  // A device may take part of an offer. f2 has no token here, and the answer is still valid; the
  // map compared below must hold f1 and f3 and nothing else.
  const auto some =
      readPreparedUpload(R"({"sessionId":"s1","files":{"f1":"t1","f3":"t3"}})", offered);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->sessionId, "s1");
  EXPECT_EQ(some->tokens, (std::map<std::string, std::string>{{"f1", "t1"}, {"f3", "t3"}}));
  // One bad entry refuses the whole answer; no usable part of it is returned. The first case has a
  // well-formed session and token, and fails only because f9 is not in the offered set.
  const struct {
    const char* what;
    const char* text;
  } refused[] = {
      {"a file that was not offered", R"({"sessionId":"s1","files":{"f9":"t9"}})"},
      {"no session", R"({"files":{"f1":"t1"}})"},
      {"an empty token", R"({"sessionId":"s1","files":{"f1":""}})"},
      {"a token as a number", R"({"sessionId":"s1","files":{"f1":1}})"},
      {"files as a list", R"({"sessionId":"s1","files":["f1"]})"},
      {"not JSON", "sessionId=s1"},
  };
  for (const auto& r : refused) EXPECT_FALSE(readPreparedUpload(r.text, offered)) << r.what;
}
}  // namespace
}  // namespace tavrin
