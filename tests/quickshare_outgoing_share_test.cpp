// One send as the protocol runs it, driven with the fixed handshake's messages and the phone's
// frames sealed with its keys: what Tavrin writes at each step, and how what a phone may send
// out of turn or out of bounds ends the send (and that no file byte goes before "accept").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nearby/quickshare/frame_reader.h"
#include "nearby/quickshare/outgoing_share.h"
#include "quickshare.pb.h"
#include "tests/quickshare_transcript.h"

namespace tavrin::quickshare {
namespace {

using Stage = OutgoingShare::Stage;
using Ending = OutgoingShare::Ending;

std::vector<std::string> framesOf(const std::string& bytes) {
  FrameReader reader;
  reader.add(bytes);
  std::vector<std::string> out;
  std::string frame;
  while (reader.next(frame) == FrameReader::Next::frame) out.push_back(frame);
  return out;
}

std::string offline(const std::function<void(V1Frame&)>& fill) {
  OfflineFrame frame;
  frame.set_version(OfflineFrame::V1);
  fill(*frame.mutable_v1());
  return frame.SerializeAsString();
}

std::string bytesChunk(std::int64_t id, std::int64_t total, std::int64_t offset, bool last,
                       const std::string& body) {
  return offline([&](V1Frame& v1) {
    v1.set_type(V1Frame::PAYLOAD_TRANSFER);
    auto* transfer = v1.mutable_payload_transfer();
    transfer->set_packet_type(PayloadTransferFrame::DATA);
    transfer->mutable_payload_header()->set_id(id);
    transfer->mutable_payload_header()->set_type(PayloadTransferFrame::PayloadHeader::BYTES);
    transfer->mutable_payload_header()->set_total_size(total);
    transfer->mutable_payload_chunk()->set_offset(offset);
    transfer->mutable_payload_chunk()->set_flags(last ? 1 : 0);
    transfer->mutable_payload_chunk()->set_body(body);
  });
}

std::string sharing(
    SharingV1Frame::FrameType type,
    const std::function<void(SharingV1Frame&)>& fill = [](SharingV1Frame&) {}) {
  SharingFrame frame;
  frame.set_version(SharingFrame::V1);
  frame.mutable_v1()->set_type(type);
  fill(*frame.mutable_v1());
  return frame.SerializeAsString();
}

// The phone's side of a send brought to the point where its person decides.
struct PhoneSide {
  const Transcript t;
  std::optional<SessionKeys> keys = t.keys();
  OutgoingShare share{"Tavrin's laptop",
                      "TAV1",
                      {{"Screenshot 1.png", 1000, "image/png"}},
                      Ukey2Client::startWith(t.clientKey, t.clientRandom)};
  SecureChannel phone{keys->server, keys->client};
  std::int64_t nextId = 100;

  // What Tavrin wrote, opened as the phone reads it. Each frame is exactly what the message
  // classes write of it, also where Tavrin builds it by hand around a file's piece.
  std::vector<OfflineFrame> opened(const std::string& written) {
    std::vector<OfflineFrame> out;
    for (const auto& frame : framesOf(written)) {
      const auto inner = phone.open(frame);
      EXPECT_TRUE(inner);
      OfflineFrame parsed;
      EXPECT_TRUE(inner && parsed.ParseFromString(*inner));
      EXPECT_TRUE(inner && parsed.SerializeAsString() == *inner);
      out.push_back(parsed);
    }
    return out;
  }
  std::string fromPhone(const std::string& offlineFrame) {
    return share.received(framed(phone.seal(offlineFrame)));
  }
  std::string sharingFromPhone(const std::string& frame) {
    const std::int64_t id = nextId++;
    const auto size = static_cast<std::int64_t>(frame.size());
    std::string written = fromPhone(bytesChunk(id, size, 0, false, frame));
    written += fromPhone(bytesChunk(id, size, size, true, ""));  // after: in order
    return written;
  }
  // The sharing frame in the BYTES payload Tavrin wrote.
  static SharingFrame sharingIn(const std::vector<OfflineFrame>& frames) {
    if (frames.empty()) {
      ADD_FAILURE() << "no frame was written";
      return {};
    }
    std::string body;
    for (const auto& f : frames) body += f.v1().payload_transfer().payload_chunk().body();
    SharingFrame frame;
    EXPECT_TRUE(frame.ParseFromString(body));
    EXPECT_TRUE(frames.back().v1().payload_transfer().payload_chunk().flags() & 1);
    return frame;
  }

  void bringToDeciding() {
    bringToPairing();
    const auto pkr = opened(sharingFromPhone(sharing(SharingV1Frame::PAIRED_KEY_ENCRYPTION)));
    EXPECT_EQ(sharingIn(pkr).v1().type(), SharingV1Frame::PAIRED_KEY_RESULT);
    const auto intro = opened(sharingFromPhone(sharing(SharingV1Frame::PAIRED_KEY_RESULT)));
    const IntroductionFrame introduction = sharingIn(intro).v1().introduction();
    ASSERT_EQ(introduction.file_metadata_size(), 1);
    EXPECT_NE(introduction.file_metadata(0).id(), 0);
    EXPECT_EQ(introduction.file_metadata(0).type(), FileMetadata::IMAGE);
    EXPECT_EQ(introduction.use_case(), IntroductionFrame::NEARBY_SHARE);
    ASSERT_EQ(share.stage(), Stage::deciding);
  }
  // Up to Tavrin's PairedKeyEncryption.
  void bringToPairing() {
    const auto first = framesOf(share.begin());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], t.clientInit);
    const auto answer = framesOf(share.received(framed(t.serverInit)));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], t.clientFinish);
    OfflineFrame response;
    ASSERT_TRUE(response.ParseFromString(answer[1]));
    EXPECT_EQ(response.v1().connection_response().response(), ConnectionResponseFrame::ACCEPT);
    EXPECT_EQ(response.v1().connection_response().os_info().type(), OsInfo::ANDROID);
    EXPECT_EQ(share.code(), "0069");
    const auto pke = opened(share.received(framed(offline([](V1Frame& v1) {
      v1.set_type(V1Frame::CONNECTION_RESPONSE);
      v1.mutable_connection_response()->set_response(ConnectionResponseFrame::ACCEPT);
    }))));
    EXPECT_EQ(sharingIn(pke).v1().type(), SharingV1Frame::PAIRED_KEY_ENCRYPTION);
  }
};

TEST(OutgoingShareTest, AcceptedFilesGoInChunksWithTheirLastApartThenASafeDisconnect) {
  PhoneSide s;
  s.bringToDeciding();
  EXPECT_EQ(s.share.fileChunk(0, 0, std::string(1000, 'x')), "");  // nothing before the answer
  // A keep-alive is answered with its own number.
  const auto alive = s.opened(s.fromPhone(offline([](V1Frame& v1) {
    v1.set_type(V1Frame::KEEP_ALIVE);
    v1.mutable_keep_alive()->set_seq_num(7);
  })));
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_TRUE(alive[0].v1().keep_alive().ack());
  EXPECT_EQ(alive[0].v1().keep_alive().seq_num(), 7u);
  // An offer to move to another medium is let pass.
  EXPECT_EQ(s.fromPhone(
                offline([](V1Frame& v1) { v1.set_type(V1Frame::BANDWIDTH_UPGRADE_NEGOTIATION); })),
            "");
  s.sharingFromPhone(sharing(SharingV1Frame::RESPONSE, [](SharingV1Frame& v1) {
    v1.mutable_connection_response()->set_status(SharingResponseFrame::ACCEPT);
  }));
  ASSERT_EQ(s.share.stage(), Stage::sending);
  const auto chunks = s.opened(s.share.fileChunk(0, 0, std::string(1000, 'x')));
  ASSERT_EQ(chunks.size(), 2u);
  const auto& data = chunks[0].v1().payload_transfer();
  const auto& end = chunks[1].v1().payload_transfer();
  EXPECT_EQ(data.payload_header().type(), PayloadTransferFrame::PayloadHeader::FILE);
  EXPECT_EQ(data.payload_chunk().flags(), 0);
  EXPECT_EQ(data.payload_chunk().body().size(), 1000u);
  EXPECT_EQ(end.payload_chunk().flags(), 1);
  EXPECT_EQ(end.payload_chunk().offset(), 1000);
  EXPECT_TRUE(end.payload_chunk().body().empty());
  // Every chunk names its file, as the Introduction does: some receivers save it by that name.
  EXPECT_EQ(data.payload_header().file_name(), "Screenshot 1.png");
  EXPECT_EQ(end.payload_header().file_name(), "Screenshot 1.png");
  const auto bye = s.opened(s.share.finish());
  ASSERT_EQ(bye.size(), 1u);
  EXPECT_TRUE(bye[0].v1().disconnection().request_safe_to_disconnect());
  s.fromPhone(offline([](V1Frame& v1) {
    v1.set_type(V1Frame::DISCONNECTION);
    v1.mutable_disconnection()->set_ack_safe_to_disconnect(true);
  }));
  // The ack alone is not the end: the connection says when every byte is on the phone.
  EXPECT_TRUE(s.share.phoneConfirmed());
  EXPECT_EQ(s.share.stage(), Stage::closing);
  s.share.delivered();
  EXPECT_EQ(s.share.ending(), Ending::sent);
}

TEST(OutgoingShareTest, APhoneThatLeavesBeforeEveryByteIsOnItGetsNothingCountedAsSent) {
  // The phone's own Disconnection without the ack, then its close: a fault unless delivered()
  // came first.
  PhoneSide s;
  s.bringToDeciding();
  s.sharingFromPhone(sharing(SharingV1Frame::RESPONSE, [](SharingV1Frame& v1) {
    v1.mutable_connection_response()->set_status(SharingResponseFrame::ACCEPT);
  }));
  s.share.fileChunk(0, 0, std::string(1000, 'x'));
  s.share.finish();
  s.fromPhone(offline([](V1Frame& v1) {
    v1.set_type(V1Frame::DISCONNECTION);
    v1.mutable_disconnection()->set_request_safe_to_disconnect(true);
  }));
  EXPECT_FALSE(s.share.phoneConfirmed());
  EXPECT_EQ(s.share.stage(), Stage::closing);
  s.share.closed();
  EXPECT_EQ(s.share.ending(), Ending::fault);
  EXPECT_EQ(s.share.faultReason(), Reason::lost);
  s.share.delivered();  // too late
  EXPECT_EQ(s.share.ending(), Ending::fault);
}

TEST(OutgoingShareTest, AnEmptyLastPieceAtZeroEndsAFrameWhoseBytesAreAllHeld) {
  // As receivers of other makes end their frames: the phone's PKE so, and the send goes on.
  PhoneSide s;
  s.bringToDeciding();
  const std::string response = sharing(SharingV1Frame::RESPONSE, [](SharingV1Frame& v1) {
    v1.mutable_connection_response()->set_status(SharingResponseFrame::ACCEPT);
  });
  const auto size = static_cast<std::int64_t>(response.size());
  s.fromPhone(bytesChunk(500, size, 0, false, response));
  s.fromPhone(bytesChunk(500, size, 0, true, ""));
  EXPECT_EQ(s.share.stage(), Stage::sending);
}

// The phone's PairedKeyResult before its own key is out of turn: no Introduction goes until
// the phone has sent its key, and then the pairing goes on as ever.
TEST(OutgoingShareTest, APairedKeyResultOutOfTurnSendsNoIntroduction) {
  PhoneSide side;
  side.bringToPairing();
  EXPECT_EQ(side.sharingFromPhone(sharing(SharingV1Frame::PAIRED_KEY_RESULT)), "");
  EXPECT_EQ(side.share.stage(), Stage::pairing);
  const auto pkr =
      side.opened(side.sharingFromPhone(sharing(SharingV1Frame::PAIRED_KEY_ENCRYPTION)));
  EXPECT_EQ(PhoneSide::sharingIn(pkr).v1().type(), SharingV1Frame::PAIRED_KEY_RESULT);
  const auto intro = side.opened(side.sharingFromPhone(sharing(SharingV1Frame::PAIRED_KEY_RESULT)));
  EXPECT_TRUE(PhoneSide::sharingIn(intro).v1().has_introduction());
  EXPECT_EQ(side.share.stage(), Stage::deciding);
}

TEST(OutgoingShareTest, WhatAPhoneSendsOutOfBoundsOrOutOfTurnEndsTheSend) {
  // What is not the phone's own is told apart from the phone breaking the protocol.
  struct Case {
    const char* what;
    std::function<void(PhoneSide&)> send;
    Reason reason = Reason::badAnswer;
  };
  const std::vector<Case> cases = {
      {"a frame's pieces past its size",
       [](auto& s) { s.fromPhone(bytesChunk(1, 10, 0, false, std::string(11, 'b'))); }},
      {"a piece at the wrong place",
       [](auto& s) {
         s.fromPhone(bytesChunk(1, 10, 0, false, "abc"));
         s.fromPhone(bytesChunk(1, 10, 5, false, "de"));
       }},
      {"an empty last piece at 0 before every byte came",
       [](auto& s) {
         s.fromPhone(bytesChunk(1, 10, 0, false, "abc"));
         s.fromPhone(bytesChunk(1, 10, 0, true, ""));
       }},
      {"a last piece at 0 that carries bytes again",
       [](auto& s) {
         s.fromPhone(bytesChunk(1, 3, 0, false, "abc"));
         s.fromPhone(bytesChunk(1, 3, 0, true, "abc"));
       }},
      {"a frame larger than any a phone sends",
       [](auto& s) {
         s.fromPhone(bytesChunk(1, OutgoingShare::kMaxBytesPayload + 1, 0, false, "a"));
       }},
      {"too many frames begun at once",
       [](auto& s) {
         for (int id = 1; id <= 9; ++id) s.fromPhone(bytesChunk(id, 10, 0, false, "a"));
       }},
      {"a message not signed with the phone's key",
       [](auto& s) {
         SecureChannel stranger(s.keys->client, s.keys->client);
         s.share.received(framed(stranger.seal("x")));
       },
       Reason::notTheDevice},
      {"a length over 1 MiB",
       [](auto& s) { s.share.received(std::string("\x00\x20\x00\x00", 4)); }},
      {"an answer of no known kind",
       [](auto& s) {
         s.sharingFromPhone(sharing(SharingV1Frame::RESPONSE, [](SharingV1Frame& v1) {
           v1.mutable_connection_response();  // no status
         }));
       }},
  };
  for (const auto& [what, send, reason] : cases) {
    SCOPED_TRACE(what);
    PhoneSide fresh;
    fresh.bringToDeciding();
    send(fresh);
    EXPECT_EQ(fresh.share.ending(), Ending::fault);
    EXPECT_FALSE(fresh.share.fault().empty());
    EXPECT_EQ(fresh.share.faultReason(), reason);
    EXPECT_EQ(fresh.share.fileChunk(0, 0, "x"), "");
  }
}

TEST(OutgoingShareTest, ThePhonesAnswersAndCancelsEndTheSendInTheirOwnWay) {
  const std::vector<std::pair<SharingResponseFrame::Status, Ending>> answers = {
      {SharingResponseFrame::REJECT, Ending::declined},
      {SharingResponseFrame::NOT_ENOUGH_SPACE, Ending::noSpace},
      {SharingResponseFrame::UNSUPPORTED_ATTACHMENT_TYPE, Ending::unsupported},
      {SharingResponseFrame::TIMED_OUT, Ending::timedOut},
  };
  for (const auto& [status, ending] : answers) {
    PhoneSide fresh;
    fresh.bringToDeciding();
    fresh.sharingFromPhone(sharing(SharingV1Frame::RESPONSE, [status = status](SharingV1Frame& v1) {
      v1.mutable_connection_response()->set_status(status);
    }));
    EXPECT_EQ(fresh.share.ending(), ending) << status;
  }
  {
    PhoneSide fresh;
    fresh.bringToDeciding();
    fresh.sharingFromPhone(sharing(SharingV1Frame::CANCEL));
    EXPECT_EQ(fresh.share.ending(), Ending::cancelledThere);
  }
  {
    // Tavrin's Cancel tells the phone, sealed; and a phone that closes before the end is a fault.
    PhoneSide fresh;
    fresh.bringToDeciding();
    const auto told = fresh.opened(fresh.share.cancel());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(fresh.sharingIn({told[0], told[1]}).v1().type(), SharingV1Frame::CANCEL);
    EXPECT_EQ(told[2].v1().type(), V1Frame::DISCONNECTION);
    EXPECT_EQ(fresh.share.ending(), Ending::cancelledHere);
    PhoneSide other;
    other.bringToDeciding();
    other.share.closed();
    EXPECT_EQ(other.share.ending(), Ending::fault);
  }
}

}  // namespace
}  // namespace tavrin::quickshare
