// Quick Share's protocol without the network: known answers for HKDF and the constants, a fixed
// handshake's transcript against the test phone's own implementation (tests/quickshare/
// phone_crypto.py), the secure channel's checks, the framing and what devices say of
// themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/frame_reader.h"
#include "nearby/quickshare/quickshare_keys.h"
#include "nearby/quickshare/secure_channel.h"
#include "nearby/quickshare/ukey2_client.h"
#include "quickshare.pb.h"
#include "tests/quickshare_transcript.h"

namespace tavrin::quickshare {
namespace {

// Runs the protocol code from raw key derivation up to the endpoint names devices advertise,
// comparing bytes as hex text so that a mismatch can be read. The handshake and channel tests draw
// on a Transcript, whose fixed key and random make the client's messages repeatable. Its
// ServerInit goes through Ukey2Client, and its keys seed the SecureChannel pairs. Channel tests
// depend on call order, since both ends count messages and a message out of step is refused. The
// later tests feed hand-built bytes to the frame and endpoint parsers, mixing valid input with
// input that must be refused.
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Without the cast a signed char such as 0xc3 would shift to a negative index; with it the
    // byte gives digits 12 and 3, "c3".
    out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(digits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

// Sixteen bytes are what an endpoint info carries between its first byte and the name, as the
// 17-byte hidden phone below shows.
std::string fixedRandom() {
  return std::string(16, '\x42');
}

TEST(QuickShareKeysTest, HkdfGivesRfc5869sAnswers) {
  struct Case {
    std::string key, salt, info;
    std::size_t length;
    const char* okm;
  };
  // SHA-256 yields 32 bytes a round, so 42 bytes need a second round cut to 10, and 82 need a
  // third cut to 18. The last case has neither salt nor info.
  const std::vector<Case> cases = {
      {std::string(22, '\x0b'), run(0x00, 0x0c), run(0xf0, 0xf9), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {run(0x00, 0x4f), run(0x60, 0xaf), run(0xb0, 0xff), 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e5"
       "90e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::string(22, '\x0b'), "", "", 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(hkdfSha256(c.key, c.salt, c.info, c.length)), c.okm);
}

TEST(QuickShareKeysTest, TheProtocolsConstantsAreTheirHashes) {
  // A hash is 64 hex digits, so the first 8 and those from 56 on are its first and last four
  // bytes.
  EXPECT_EQ(hex(sha256("D2D")).substr(0, 8), "82aa55a0");
  EXPECT_EQ(hex(sha256("D2D")).substr(56), "6da85510");
  EXPECT_EQ(hex(sha256("SecureMessage")).substr(0, 8), "bf9d2a53");
  EXPECT_EQ(hex(sha256("SecureMessage")).substr(56), "e657642e");
  // Six bytes of the hash become twelve hex digits, raised to upper case because hex() writes
  // lower case and the comparison is exact.
  std::string type = hex(sha256("NearbySharing").substr(0, 6));
  for (char& c : type) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(kServiceType, "_" + type + "._tcp");
}

TEST(QuickShareKeysTest, TheCodeShownIsTheAuthStringsHash) {
  // Signed bytes, a remainder that goes negative and back, and zero.
  const std::vector<std::pair<std::string, const char*>> cases = {
      {std::string(32, '\0'), "0000"},
      {std::string(32, '\xff'), "6509"},
      {run(0, 31), "5095"},
      {run(200, 231), "0381"},
  };
  for (const auto& [auth, code] : cases) EXPECT_EQ(confirmationCode(auth), code) << hex(auth);
}

TEST(Ukey2ClientTest, AFixedHandshakeGivesThePhonesMessagesKeysAndCode) {
  const Transcript t;
  const auto client = Ukey2Client::startWith(t.clientKey, t.clientRandom);
  ASSERT_TRUE(client);
  EXPECT_EQ(hex(client->clientInit()), hex(t.clientInit));
  // The ClientFinish is ready before any ServerInit is read: in UKEY2 the ClientInit commits to
  // its hash, so it cannot be made afterwards.
  EXPECT_EQ(hex(client->clientFinish()), hex(t.clientFinish));
  std::string why;
  const auto keys = client->finish(t.serverInit, &why);
  ASSERT_TRUE(keys) << why;
  EXPECT_EQ(hex(keys->auth), "5ed7232a7d12db33f9b9decd0ec0aab0edf5d73ecd1dab6c2d9f829a682937a2");
  // Each direction has its own encryption and signing key; checking all four by role catches a
  // swap of sides or purposes that the auth string alone would not show.
  EXPECT_EQ(hex(keys->client.encryption),
            "775ab6c3cff1156819930b4040c4665521eba03a828f220b64528369ed86a1fe");
  EXPECT_EQ(hex(keys->client.signing),
            "8742e62b7967253d0156a9f73e7e7966c67d4b962d46267e54b6323ec31cf1b1");
  EXPECT_EQ(hex(keys->server.encryption),
            "a88e668081e0fd581942ea51240000c3feaef8d4a83d8c3e52c27d1cc1a94141");
  EXPECT_EQ(hex(keys->server.signing),
            "10be1b9f240244623ada42c62f6451a49d6d968747f6cd6b5cf82b7876c9b11c");
  EXPECT_EQ(confirmationCode(keys->auth), "0069");
}

TEST(Ukey2ClientTest, AServerInitItCannotTrustIsRefused) {
  const Transcript t;
  const auto client = Ukey2Client::startWith(t.clientKey, t.clientRandom);
  ASSERT_TRUE(client);
  Ukey2Message good;
  ASSERT_TRUE(good.ParseFromString(t.serverInit));
  Ukey2ServerInit init;
  ASSERT_TRUE(init.ParseFromString(good.message_data()));
  // Edits copies, so no case affects the next. The inner ServerInit is serialised back into the
  // message, or its change would be lost; when the change alters the message type, the original
  // data stays and only the type is wrong.
  const auto with = [&](auto change) {
    Ukey2ServerInit changed = init;
    Ukey2Message message = good;
    change(changed, message);
    if (message.message_type() == Ukey2Message::SERVER_INIT)
      message.set_message_data(changed.SerializeAsString());
    return message.SerializeAsString();
  };
  // For x = 1 the P-256 equation gives y² = b − 2, which is not 1, so this point is well formed
  // but not on the curve.
  GenericPublicKey offCurve;
  offCurve.set_type(GenericPublicKey::EC_P256);
  offCurve.mutable_ec_p256_public_key()->set_x(std::string(1, '\1'));
  offCurve.mutable_ec_p256_public_key()->set_y(std::string(1, '\1'));
  // A 32-byte value with a sign byte takes 33 bytes. This x has 34 and starts with a nonzero byte,
  // so no leading zeros can be dropped to make it fit.
  GenericPublicKey tooLong;
  tooLong.set_type(GenericPublicKey::EC_P256);
  tooLong.mutable_ec_p256_public_key()->set_x(std::string(34, '\1'));
  tooLong.mutable_ec_p256_public_key()->set_y(std::string(32, '\1'));
  // The garbage never ends its first varint, as each 0xff says another byte follows. The short
  // random is one byte below the required 32.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"garbage", std::string("\xff\xff\xff", 3)},
      {"an alert", with([](auto&, auto& m) { m.set_message_type(Ukey2Message::ALERT); })},
      {"a ClientInit", with([](auto&, auto& m) { m.set_message_type(Ukey2Message::CLIENT_INIT); })},
      {"version 2", with([](auto& i, auto&) { i.set_version(2); })},
      {"another cipher", with([](auto& i, auto&) { i.set_handshake_cipher(CURVE25519_SHA512); })},
      {"a short random", with([](auto& i, auto&) { i.set_random(std::string(31, 'r')); })},
      {"no key", with([](auto& i, auto&) { i.clear_public_key(); })},
      {"a key off the curve",
       with([&](auto& i, auto&) { i.set_public_key(offCurve.SerializeAsString()); })},
      {"a coordinate too long",
       with([&](auto& i, auto&) { i.set_public_key(tooLong.SerializeAsString()); })},
  };
  for (const auto& [name, serverInit] : cases) {
    // Declared anew for each case, so a reason left by an earlier refusal cannot satisfy the check
    // below.
    std::string why;
    EXPECT_FALSE(client->finish(serverInit, &why)) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
}

TEST(Ukey2ClientTest, CoordinatesAreMinimalTwosComplementAndReadBackFromAnyFormTheySendIn) {
  // The top bit of 0x80 would read as a minus sign, so the signed form gains a zero byte and is 33
  // long.
  const std::string high = std::string(1, '\x80') + std::string(31, '\1');
  // Here the leading zero is redundant, because 0x10 already reads as positive; the signed form is
  // 31 bytes.
  const std::string lowLead = std::string(1, '\0') + std::string(1, '\x10') + std::string(30, '\1');
  // This zero has to stay, since 0x90 after it would read as negative; the signed form is the same
  // 32 bytes.
  const std::string zeroThenHigh =
      std::string(1, '\0') + std::string(1, '\x90') + std::string(30, '\1');
  EXPECT_EQ(signedCoordinate(high), std::string(1, '\0') + high);
  EXPECT_EQ(signedCoordinate(lowLead), lowLead.substr(1));
  EXPECT_EQ(signedCoordinate(zeroThenHigh), zeroThenHigh);
  for (const std::string& value : {high, lowLead, zeroThenHigh}) {
    EXPECT_EQ(unsignedCoordinate(signedCoordinate(value)), value);
    // One zero more than needed is accepted too: lowLead then starts with two zeros and still
    // comes back as exactly 32 bytes.
    EXPECT_EQ(unsignedCoordinate(std::string(1, '\0') + value), value);
  }
  // 33 bytes are acceptable only when the extra one is zero; here it is 1, so the value does not
  // fit in 32.
  EXPECT_FALSE(unsignedCoordinate(std::string(33, '\1')));
  EXPECT_FALSE(unsignedCoordinate(""));
}

TEST(SecureChannelTest, ReadsThePhonesMessageAndSealsAsThePhoneExpects) {
  const Transcript t;
  const auto keys = t.keys();
  ASSERT_TRUE(keys);
  // The first keys seal and the second open, so the two ends of a conversation are built with the
  // same pairs in opposite order.
  SecureChannel tavrin(keys->client, keys->server);
  EXPECT_EQ(tavrin.open(t.serverSealed), "hello from the phone");
  EXPECT_EQ(hex(tavrin.seal("ping", std::string(16, '\x09'))), hex(t.clientSealed));
}

TEST(SecureChannelTest, OnlyTheOtherSidesSignedMessagesInOrderAreRead) {
  const Transcript t;
  const auto keys = t.keys();
  ASSERT_TRUE(keys);
  SecureChannel phone(keys->server, keys->client);
  const std::string first = phone.seal("one");
  const std::string second = phone.seal("two");
  const std::string third = phone.seal("three");
  EXPECT_NE(first.substr(first.size() - 40), second.substr(second.size() - 40));  // fresh IVs
  {
    SecureChannel tavrin(keys->client, keys->server);
    std::string tampered = first;
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_FALSE(tavrin.open(tampered));
    std::string badSignature = first;
    badSignature.back() ^= 1;
    EXPECT_FALSE(tavrin.open(badSignature));
    EXPECT_FALSE(tavrin.open(second));  // not the next
    // This channel seals with the client's keys, while tavrin opens with the server's, so a side's
    // own message sent back to it is refused.
    SecureChannel ownKeys(keys->client, keys->client);
    EXPECT_FALSE(tavrin.open(ownKeys.seal("echo")));  // sealed the other way
    // Refused messages must not advance the count. Had one of the four above done so, the genuine
    // first message would no longer be the expected one.
    EXPECT_EQ(tavrin.received(), 0);
    EXPECT_EQ(tavrin.open(first), "one");
    EXPECT_FALSE(tavrin.open(first));  // replayed
    EXPECT_EQ(tavrin.open(second), "two");
    EXPECT_EQ(tavrin.open(third), "three");
  }
}

// A file's piece sealed in one pass is the very message the general way seals: for pieces
// whose sizes put the padding and the lengths' varints at each of their edges, and for
// sequence numbers past one byte's varint.
TEST(SecureChannelTest, APieceSealedInOnePassIsTheMessageSealedTheGeneralWay) {
  const Transcript t;
  const auto keys = t.keys();
  ASSERT_TRUE(keys);
  // Both channels must seal the same number of messages in the same order, with the same IV, or
  // their sequence numbers and so their bytes would part.
  SecureChannel general(keys->client, keys->server);
  SecureChannel onePass(keys->client, keys->server);
  const std::string iv(16, '\x5c');
  // A varint grows from one byte to two at 128 and from two to three at 16384; AES pads to blocks
  // of 16.
  for (const std::size_t size :
       {0u, 1u, 15u, 16u, 17u, 100u, 127u, 128u, 16383u, 16384u, 524288u}) {
    SCOPED_TRACE(size);
    const std::string head = "head of " + std::to_string(size);
    std::string tail(size, '\0');
    // As 131 is odd, the pattern runs through all 256 byte values before repeating, so a shifted
    // or misplaced block shows up.
    for (std::size_t i = 0; i < size; ++i) tail[i] = static_cast<char>(i * 131 + size);
    // sealFramed includes the length prefix in its result, which is why the general message is
    // wrapped by framed() first.
    EXPECT_EQ(hex(onePass.sealFramed(head, tail, iv)), hex(framed(general.seal(head + tail, iv))));
  }
  // With the 11 sizes above this makes 131 messages, past 127, the largest number a one-byte
  // varint holds.
  for (int i = 0; i < 120; ++i) {
    general.seal("x", iv);
    onePass.sealFramed("x", "", iv);
  }
  EXPECT_EQ(onePass.sent(), general.sent());
  EXPECT_EQ(hex(onePass.sealFramed("late", "r", iv)), hex(framed(general.seal("later", iv))));
}

TEST(FrameReaderTest, MessagesComeWholeWhateverTheirPiecesAndTooLargeOnesAreRefused) {
  const std::string one = framed("first");
  const std::string empty = framed("");
  const std::string big = framed(std::string(kMaxFrameBytes, 'b'));
  FrameReader reader;
  std::string frame;
  // Single bytes split the length prefix as well as the body, and both frames are queued before
  // the first is taken.
  for (const char c : one + empty) {
    reader.add(std::string(1, c));
  }
  ASSERT_EQ(reader.next(frame), FrameReader::Next::frame);
  EXPECT_EQ(frame, "first");
  // An empty frame is still a frame: the return value, not the text, tells it from having nothing
  // to read.
  ASSERT_EQ(reader.next(frame), FrameReader::Next::frame);
  EXPECT_EQ(frame, "");
  EXPECT_EQ(reader.next(frame), FrameReader::Next::waiting);
  reader.add(big.substr(0, 1000));
  EXPECT_EQ(reader.next(frame), FrameReader::Next::waiting);
  // One piece both completes the large frame, exactly at the bound, and brings a whole small one,
  // which must not be lost.
  reader.add(big.substr(1000) + one);
  ASSERT_EQ(reader.next(frame), FrameReader::Next::frame);
  EXPECT_EQ(frame.size(), kMaxFrameBytes);
  ASSERT_EQ(reader.next(frame), FrameReader::Next::frame);
  EXPECT_EQ(frame, "first");
  EXPECT_EQ(reader.held(), 0u);
  // One byte over the bound is refused from its length alone.
  FrameReader flooded;
  // The prefix is big-endian: 0x00100001 is 1,048,577. The explicit size of 4 is needed because
  // the literal starts with a zero byte.
  flooded.add(std::string("\x00\x10\x00\x01", 4));
  EXPECT_EQ(flooded.next(frame), FrameReader::Next::tooLarge);
}

TEST(EndpointInfoTest, WhatDevicesSayOfThemselvesIsReadWithinItsBounds) {
  const std::string fixed(16, '\x5a');
  // 0x12 and 0x02 both mean a phone and differ in the bit 0x10, with which no name follows.
  const auto info = [&](int first, std::string rest) {
    return std::string(1, static_cast<char>(first)) + fixed + rest;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool readable;
    DeviceType type = DeviceType::unknown;
    // No name and an empty name are different results: the hidden phone gives nullopt, the tablet
    // with name length 0 gives "".
    std::optional<std::string> deviceName = std::nullopt;
    std::string qr = {};
    int vendor = 0;
  };
  // After the name come entries of type, length and value: 01 03 "tok" is the token, 02 01 01 the
  // vendor, and type 09 is skipped by its length.
  const std::vector<Case> cases = {
      {"a hidden phone, 17 bytes", info(0x12, ""), true, DeviceType::phone},
      {"a named phone with a token and a vendor",
       info(0x02, std::string("\x07Pixel 8\x01\x03tok\x02\x01\x01", 16)), true, DeviceType::phone,
       "Pixel 8", "tok", 1},
      {"an unknown TLV is passed over", info(0x04, std::string("\x00\x09\x02zz\x01\x01q", 8)), true,
       DeviceType::tablet, "", "q"},
      {"too short", std::string(16, '\0'), false},
      {"a visible one without its name's length", info(0x02, ""), false},
      {"a name longer than what came", info(0x02, "\x09Pixel"), false},
      {"a name that is not UTF-8", info(0x02, "\x02\xc3\x28"), false},
      {"a TLV longer than what came",
       info(0x12,
            "\x01\x05"
            "ab"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = readEndpointInfo(c.bytes);
    ASSERT_EQ(read.has_value(), c.readable);
    if (!read) continue;
    EXPECT_EQ(read->type, c.type);
    EXPECT_EQ(read->name, c.deviceName);
    EXPECT_EQ(read->qrData, c.qr);
    EXPECT_EQ(read->vendor, c.vendor);
  }
}

TEST(EndpointInfoTest, TavrinsOwnReadsBackWithItsNameCutAtACharacter) {
  const auto own =
      readEndpointInfo(endpointInfo(DeviceType::laptop, "Tavrin's laptop", fixedRandom()));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->type, DeviceType::laptop);
  EXPECT_EQ(own->name, "Tavrin's laptop");
  std::string longName;
  for (int i = 0; i < 60; ++i) longName += "é";  // 120 bytes
  const auto cut = readEndpointInfo(endpointInfo(DeviceType::laptop, longName, fixedRandom()));
  ASSERT_TRUE(cut && cut->name);
  // 96 bytes are 48 whole two-byte characters. A cut inside one would leave a lone lead byte, and
  // the reader refuses names that are not UTF-8.
  EXPECT_EQ(cut->name->size(), 96u);
  EXPECT_EQ(*cut->name, longName.substr(0, 96));
}

TEST(EndpointInfoTest, OnlyAQuickShareInstanceNameGivesAnEndpointId) {
  // Builds 1 + 4 + 3 + 2 = 10 bytes: the leading byte, the id, the service bytes and two zeros.
  const auto name = [](std::string id, int first = 0x23, std::string service = "\xFC\x9F\x5E") {
    return base64Url(std::string(1, static_cast<char>(first)) + id + service +
                     std::string(2, '\0'));
  };
  EXPECT_EQ(endpointIdOfInstance(name("AbC1")), "AbC1");
  // Thirteen bytes leave one over after groups of three, and ff fe 00 encodes to "__4A", which
  // uses the URL alphabet's own character.
  const std::string raw("\xff\xfe\x00 any bytes", 13);
  EXPECT_EQ(fromBase64Url(base64Url(raw)), raw);
  EXPECT_FALSE(endpointIdOfInstance(name("AbC1", 0x22)));
  EXPECT_FALSE(endpointIdOfInstance(name("AbC1", 0x23, "\xFC\x9F\x5F")));
  // The id has its four characters, but a slash is not allowed among them.
  EXPECT_FALSE(endpointIdOfInstance(name("Ab/1")));
  // The literal is split because the A of the id would otherwise be taken as another hex digit of
  // the escape. Without the two zeros only 8 bytes remain.
  EXPECT_FALSE(
      endpointIdOfInstance(base64Url("\x23"
                                     "AbC1\xFC\x9F\x5E")));  // too short
  EXPECT_FALSE(endpointIdOfInstance("not+base64/url="));
}

}  // namespace
}  // namespace tavrin::quickshare
