/*
 * Runs the sending side of one share as a state machine that does no input or output itself: its
 * methods hand back the bytes to write. begin() gives the first plain messages; received() cuts
 * what arrives into frames and gives each to readPlain until channel_ exists, then opens it and
 * gives it to readSealed, which gathers payloads for readSharingFrame. stage_ decides what is
 * acted on, and the first ending stands. What is returned must be written in the order it was
 * made, since each sealed message takes the next sequence number. Files go through fileChunk once
 * the stage is sending, then finish(), then delivered() or closed().
 */
#include "nearby/quickshare/outgoing_share.h"

#include <openssl/rand.h>

#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/wire_format.h"
#include "quickshare.pb.h"

namespace tavrin::quickshare {
namespace {

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    out.assign(count, '\x5a');  // only ever ids and filler, which nothing checks
  return out;
}

// A positive, non-zero 63-bit id.
std::int64_t randomId() {
  std::uint64_t value = 0;
  for (const char c : randomBytes(8)) value = value << 8 | static_cast<unsigned char>(c);
  // Clearing the top bit keeps the cast to a signed number from going negative: eight FF bytes
  // give 0x7fffffffffffffff. If no bit is left, the id becomes 1.
  value &= 0x7fffffffffffffffULL;
  return value == 0 ? 1 : static_cast<std::int64_t>(value);
}

// Sets the version and type and leaves the type's own message to `fill`. The result has neither a
// length prefix nor encryption: framed() or sealed() must still wrap it.
std::string offlineFrame(V1Frame::FrameType type, const auto& fill) {
  OfflineFrame frame;
  frame.set_version(OfflineFrame::V1);
  V1Frame* v1 = frame.mutable_v1();
  v1->set_type(type);
  fill(*v1);
  return frame.SerializeAsString();
}

// The inner layer's counterpart of offlineFrame. Its result travels inside a BYTES payload, so it
// goes through bytesPayload() and not straight to sealed().
std::string sharingFrame(SharingV1Frame::FrameType type, const auto& fill) {
  SharingFrame frame;
  frame.set_version(SharingFrame::V1);
  SharingV1Frame* v1 = frame.mutable_v1();
  v1->set_type(type);
  fill(*v1);
  return frame.SerializeAsString();
}

// `fileName`: a file's, on each of its chunks' headers (some receivers name the saved file
// from it alone); nothing for a BYTES payload.
std::string payloadChunk(std::int64_t id, PayloadTransferFrame::PayloadHeader::PayloadType type,
                         std::int64_t total, std::int64_t offset, bool last, std::string_view body,
                         const std::string& fileName = {}) {
  return offlineFrame(V1Frame::PAYLOAD_TRANSFER, [&](V1Frame& v1) {
    PayloadTransferFrame* transfer = v1.mutable_payload_transfer();
    transfer->set_packet_type(PayloadTransferFrame::DATA);
    auto* header = transfer->mutable_payload_header();
    header->set_id(id);
    header->set_type(type);
    header->set_total_size(total);
    header->set_is_sensitive(false);
    if (!fileName.empty()) header->set_file_name(fileName);
    auto* chunk = transfer->mutable_payload_chunk();
    chunk->set_flags(last ? PayloadTransferFrame::PayloadChunk::LAST_CHUNK : 0);
    // The offset counts the payload's bytes before this chunk, so the empty last chunks made here
    // carry the total size as theirs.
    chunk->set_offset(offset);
    chunk->set_body(std::string(body));
  });
}

// A file's piece as an OfflineFrame, but for the piece itself: its bytes come last (each
// message's fields in the order of their numbers, the piece the last of each), so that the
// sealed frame is this and then the piece.
std::string fileChunkHead(std::int64_t id, std::int64_t total, std::int64_t offset,
                          const std::string& fileName, std::size_t bodySize) {
  using wire::appendFieldHead;
  // Built from the inside out, because each enclosing length has to count all that lies within it,
  // the absent piece included.
  PayloadTransferFrame::PayloadChunk chunk;
  // Never LAST_CHUNK, even for a file's final bytes: fileChunkInto sends the end as a chunk of its
  // own.
  chunk.set_flags(0);
  chunk.set_offset(offset);
  std::string chunkHead = chunk.SerializeAsString();
  appendFieldHead(chunkHead, 3, bodySize);  // body
  PayloadTransferFrame transfer;
  transfer.set_packet_type(PayloadTransferFrame::DATA);
  auto* header = transfer.mutable_payload_header();
  header->set_id(id);
  header->set_type(PayloadTransferFrame::PayloadHeader::FILE);
  header->set_total_size(total);
  header->set_is_sensitive(false);
  header->set_file_name(fileName);
  std::string transferHead = transfer.SerializeAsString();
  // chunkHead already ends with the body's field head here. If it is 10 bytes long and the piece
  // 1000, this length is 1010; the two outer lengths add their own heads in the same way.
  appendFieldHead(transferHead, 3, chunkHead.size() + bodySize);  // payload_chunk
  V1Frame v1;
  v1.set_type(V1Frame::PAYLOAD_TRANSFER);
  std::string v1Head = v1.SerializeAsString();
  appendFieldHead(v1Head, 4, transferHead.size() + chunkHead.size() + bodySize);
  OfflineFrame frame;
  frame.set_version(OfflineFrame::V1);
  std::string head = frame.SerializeAsString();
  appendFieldHead(head, 2, v1Head.size() + transferHead.size() + chunkHead.size() + bodySize);
  // Outermost first, the reverse of the order of building, with chunkHead at the end so that the
  // piece can follow it directly.
  return head + v1Head + transferHead + chunkHead;
}

// Searching backwards from position 0 tests the prefix alone. The match minds case, and a type
// such as application/pdf, or an empty one, goes as UNKNOWN_FILE_TYPE.
FileMetadata::Type fileType(const std::string& mimeType) {
  if (mimeType.rfind("image/", 0) == 0) return FileMetadata::IMAGE;
  if (mimeType.rfind("video/", 0) == 0) return FileMetadata::VIDEO;
  if (mimeType.rfind("audio/", 0) == 0) return FileMetadata::AUDIO;
  return FileMetadata::UNKNOWN_FILE_TYPE;
}

}  // namespace

// Replaces byte for byte, so the length stays the same: "a/b:c.txt" becomes "a_b_c.txt". The
// Introduction and the chunk headers both use it, which keeps a file's name the same in each.
std::string phoneFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == ':' || c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return out;
}

OutgoingShare::OutgoingShare(std::string name, std::string endpointId,
                             std::vector<OutgoingFile> files,
                             std::unique_ptr<Ukey2Client> handshake)
    : name_(std::move(name)),
      endpointId_(std::move(endpointId)),
      files_(std::move(files)),
      handshake_(std::move(handshake)) {
  // Both id lists run parallel to files_: entry i belongs to file i. They are drawn once, because
  // the Introduction announces the payload id that each of the file's chunks must repeat later.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    payloadIds_.push_back(randomId());
    fileIds_.push_back(randomId());
  }
}

std::string OutgoingShare::connectionRequest() const {
  return offlineFrame(V1Frame::CONNECTION_REQUEST, [&](V1Frame& v1) {
    ConnectionRequestFrame* request = v1.mutable_connection_request();
    request->set_endpoint_id(endpointId_);
    request->set_endpoint_name(name_);
    request->set_endpoint_info(endpointInfo(DeviceType::laptop, name_, randomBytes(16)));
    request->add_mediums(ConnectionRequestFrame::WIFI_LAN);  // Android 14 refuses none
    // Five seconds between keep-alives and thirty until the timeout, so six intervals fit. No
    // timer runs here: the connection has to call keepAlive() itself.
    request->set_keep_alive_interval_millis(5000);
    request->set_keep_alive_timeout_millis(30000);
  });
}

// Both messages go plain, each in its own frame. The stage stays at handshake, so the next frame
// read is taken as the phone's answer to clientInit. Without a handshake object the send ends as a
// fault and there is nothing to write.
std::string OutgoingShare::begin() {
  if (!handshake_) {
    fail(Reason::failed, "no handshake could be made");
    return {};
  }
  return framed(connectionRequest()) + framed(handshake_->clientInit());
}

// The first ending wins: a close that follows a refusal or a cancel leaves ending_ as it was.
void OutgoingShare::end(Ending ending) {
  if (stage_ == Stage::ended) return;
  stage_ = Stage::ended;
  ending_ = ending;
}

// The stage is tested here as well as in end(), which returns without a sign: otherwise a late
// fault would fill in a reason and text for a send that had ended some other way.
void OutgoingShare::fail(Reason reason, std::string why) {
  if (stage_ == Stage::ended) return;
  end(Ending::fault);
  faultReason_ = reason;
  fault_ = std::move(why);
}

// Needs channel_. keepAlive() and cancel() test for it; the other callers run in stages that are
// reached only after readPlain has made it.
std::string OutgoingShare::sealed(const std::string& frame) {
  return framed(channel_->seal(frame));
}

// A sharing frame goes as a BYTES payload: one chunk with all of it, then an empty last one.
std::string OutgoingShare::bytesPayload(const std::string& frame) {
  // Both chunks carry one id, by which the receiver joins them. A frame of 300 bytes goes as a
  // chunk at offset 0 with all 300 and an empty one at offset 300.
  const std::int64_t id = randomId();
  const auto size = static_cast<std::int64_t>(frame.size());
  const auto type = PayloadTransferFrame::PayloadHeader::BYTES;
  // One after the other: each takes the next sequence number.
  std::string out = sealed(payloadChunk(id, type, size, 0, false, frame));
  out += sealed(payloadChunk(id, type, size, size, true, {}));
  return out;
}

std::string OutgoingShare::pairedKeyEncryption() {
  return bytesPayload(sharingFrame(SharingV1Frame::PAIRED_KEY_ENCRYPTION, [&](SharingV1Frame& v1) {
    auto* frame = v1.mutable_paired_key_encryption();
    frame->set_signed_data(
        randomBytes(72));  // no certificate to sign with: the phone cannot verify
    frame->set_secret_id_hash(randomBytes(6));
    // auth_ was set when the handshake finished, before this runs. A signer must be given before
    // the phone's ConnectionResponse is read, as that is when this frame is made. With no signer,
    // or an empty proof, the field stays unset.
    if (signForCode_) {
      if (std::string proof = signForCode_(auth_); !proof.empty())
        frame->set_qr_code_handshake_data(std::move(proof));
    }
  }));
}

std::string OutgoingShare::pairedKeyResult() {
  return bytesPayload(sharingFrame(SharingV1Frame::PAIRED_KEY_RESULT, [](SharingV1Frame& v1) {
    // Nothing here verifies the phone's own paired-key data: readSharingFrame looks at the frame's
    // type alone.
    v1.mutable_paired_key_result()->set_status(PairedKeyResultFrame::UNABLE);
  }));
}

std::string OutgoingShare::introduction() {
  return bytesPayload(sharingFrame(SharingV1Frame::INTRODUCTION, [&](SharingV1Frame& v1) {
    IntroductionFrame* introduction = v1.mutable_introduction();
    for (std::size_t i = 0; i < files_.size(); ++i) {
      FileMetadata* file = introduction->add_file_metadata();
      file->set_name(phoneFileName(files_[i].name));
      file->set_type(fileType(files_[i].mimeType));
      // This id ties the entry to its data: fileChunkInto puts the same one on the file's chunks,
      // and measures the file's end against the same size as is announced below.
      file->set_payload_id(payloadIds_[i]);
      file->set_size(files_[i].size);
      file->set_mime_type(files_[i].mimeType);
      file->set_id(fileIds_[i]);
    }
    introduction->set_start_transfer(true);
    introduction->set_use_case(IntroductionFrame::NEARBY_SHARE);  // Samsung drops files without
  }));
}

// The bytes may hold part of a frame or several; the reader keeps an unfinished one for the next
// call. When a later frame ends the send, the answers already made to earlier ones are still
// returned.
std::string OutgoingShare::received(std::string_view bytes) {
  std::string out;
  reader_.add(bytes);
  std::string frame;
  while (stage_ != Stage::ended) {
    const auto next = reader_.next(frame);
    if (next == FrameReader::Next::waiting) break;
    if (next == FrameReader::Next::tooLarge) {
      fail(Reason::badAnswer, "a message over 1 MiB");
      break;
    }
    // Tested for each frame, not once per call: readPlain may make the channel midway, and the
    // next frame in the same bytes is then already encrypted.
    if (!channel_) {
      readPlain(frame, out);
      continue;
    }
    const auto opened = channel_->open(frame);
    if (!opened) {
      fail(Reason::notTheDevice, "a message that is not the phone's, or out of order");
      break;
    }
    readSealed(*opened, out);
  }
  return out;
}

void OutgoingShare::readPlain(const std::string& frame, std::string& out) {
  if (stage_ == Stage::handshake) {
    std::string why;
    const auto keys = handshake_->finish(frame, &why);
    if (!keys) {
      fail(Reason::badAnswer, why);
      return;
    }
    code_ = confirmationCode(keys->auth);
    auth_ = keys->auth;
    channel_.reset();
    // Tavrin's ConnectionResponse goes at once, not after the phone's: waiting for it first
    // leaves both sides waiting.
    out += framed(handshake_->clientFinish());
    out += framed(offlineFrame(V1Frame::CONNECTION_RESPONSE, [](V1Frame& v1) {
      ConnectionResponseFrame* response = v1.mutable_connection_response();
      response->set_status(0);
      response->set_response(ConnectionResponseFrame::ACCEPT);
      // Samsung's phones close the connection on LINUX; ANDROID is what every phone takes.
      response->mutable_os_info()->set_type(OsInfo::ANDROID);
      response->set_multiplex_socket_bitmask(0);
      response->set_safe_to_disconnect_version(1);
    }));
    // The keys wait here because the phone's ConnectionResponse still comes plain. Were the
    // channel made now, received() would try to open that message as a sealed one.
    pendingKeys_ = *keys;
    stage_ = Stage::connecting;
    return;
  }
  // connecting: the phone's ConnectionResponse, the last plain message.
  OfflineFrame response;
  if (!response.ParseFromString(frame) || response.v1().type() != V1Frame::CONNECTION_RESPONSE) {
    fail(Reason::badAnswer, "no ConnectionResponse");
    return;
  }
  // Any answer but ACCEPT ends the send as refused, which is an ending of its own and not a fault.
  if (response.v1().connection_response().response() != ConnectionResponseFrame::ACCEPT) {
    end(Ending::refused);
    return;
  }
  // Must come before pairedKeyEncryption(), whose payload is sealed with this channel. From here
  // on, frames in both directions are encrypted.
  channel_.emplace(pendingKeys_.client, pendingKeys_.server);
  stage_ = Stage::pairing;
  out += pairedKeyEncryption();
}

void OutgoingShare::readSealed(const std::string& bytes, std::string& out) {
  OfflineFrame frame;
  if (!frame.ParseFromString(bytes)) {
    fail(Reason::badAnswer, "an unreadable frame");
    return;
  }
  const V1Frame& v1 = frame.v1();
  switch (v1.type()) {
    case V1Frame::KEEP_ALIVE:
      // An acknowledgement is not answered in turn, or the two sides would go on answering each
      // other without end. The answer repeats the phone's own sequence number.
      if (!v1.keep_alive().ack()) {
        const std::uint32_t number = v1.keep_alive().seq_num();
        out += sealed(offlineFrame(V1Frame::KEEP_ALIVE, [number](V1Frame& answer) {
          answer.mutable_keep_alive()->set_ack(true);
          answer.mutable_keep_alive()->set_seq_num(number);
        }));
      }
      return;
    case V1Frame::DISCONNECTION:
      if (stage_ == Stage::closing) {
        // The connection ends it, once every byte is known to be on the phone: with the ack
        // as soon as it is, else at the phone's close.
        if (v1.disconnection().ack_safe_to_disconnect()) phoneConfirmed_ = true;
        return;
      }
      // Before finish() was called, a Disconnection counts as a lost connection and ends the send
      // as a fault.
      closed();
      return;
    case V1Frame::PAYLOAD_TRANSFER: {
      const PayloadTransferFrame& transfer = v1.payload_transfer();
      const auto& header = transfer.payload_header();
      if (transfer.packet_type() != PayloadTransferFrame::DATA ||
          header.type() != PayloadTransferFrame::PayloadHeader::BYTES) {
        return;  // nothing a sender is sent
      }
      const std::int64_t total = header.total_size();
      // Checked before any of the chunk is stored. With 64 KiB for a payload and 8 open at once,
      // at most 512 KiB of bodies are held.
      if (total < 0 || total > kMaxBytesPayload) {
        fail(Reason::badAnswer, "a frame larger than any the phone sends");
        return;
      }
      auto held = payloads_.find(header.id());
      if (held == payloads_.end()) {
        // Only a new id can meet this limit: chunks of a payload already begun still go through,
        // and a finished one gives up its place.
        if (payloads_.size() >= kMaxOpenPayloads) {
          fail(Reason::badAnswer, "too many frames begun at once");
          return;
        }
        held = payloads_.emplace(header.id(), std::string()).first;
      }
      const auto& chunk = transfer.payload_chunk();
      std::string& body = held->second;
      const bool last = chunk.flags() & PayloadTransferFrame::PayloadChunk::LAST_CHUNK;
      // Receivers of other makes end a payload with an empty last chunk at offset 0: with
      // every byte already held it can mean nothing else.
      const bool endAtZero = last && chunk.offset() == 0 && chunk.body().empty() &&
                             static_cast<std::int64_t>(body.size()) == total && total > 0;
      // Otherwise a chunk must start exactly where the held bytes end and stay within the total.
      // With 100 of 150 bytes held, offset 100 and up to 50 bytes pass; offset 90, or 60 bytes, is
      // a fault.
      if (!endAtZero && (chunk.offset() != static_cast<std::int64_t>(body.size()) ||
                         static_cast<std::int64_t>(body.size() + chunk.body().size()) > total)) {
        fail(Reason::badAnswer, "a frame's pieces out of order");
        return;
      }
      body += chunk.body();
      if (last) {
        // Moved out before the erase, since `body` refers into the map entry that the erase
        // destroys.
        const std::string whole = std::move(body);
        payloads_.erase(held);
        readSharingFrame(whole, out);
      }
      return;
    }
    default:
      return;  // a bandwidth upgrade and the like: Tavrin stays on this connection
  }
}

void OutgoingShare::readSharingFrame(const std::string& bytes, std::string& out) {
  SharingFrame frame;
  if (!frame.ParseFromString(bytes)) {
    fail(Reason::badAnswer, "an unreadable sharing frame");
    return;
  }
  const SharingV1Frame& v1 = frame.v1();
  // Looked at before the stage, so that the phone's person can cancel while files are being sent
  // or the connection is closing too.
  if (v1.type() == SharingV1Frame::CANCEL) {
    end(Ending::cancelledThere);
    return;
  }
  switch (stage_) {
    case Stage::pairing:
      // The two frames count in this order only. A repeated PAIRED_KEY_ENCRYPTION gets no second
      // answer, and a result that comes before it is passed over, neither being a fault.
      if (v1.type() == SharingV1Frame::PAIRED_KEY_ENCRYPTION && !phoneSentPairedKey_) {
        phoneSentPairedKey_ = true;
        out += pairedKeyResult();
      } else if (v1.type() == SharingV1Frame::PAIRED_KEY_RESULT && phoneSentPairedKey_) {
        stage_ = Stage::deciding;
        out += introduction();
      }
      return;
    case Stage::deciding:
      if (v1.type() != SharingV1Frame::RESPONSE) return;
      switch (v1.connection_response().status()) {
        case SharingResponseFrame::ACCEPT:
          // Nothing is written in answer: the caller sees the new stage() and starts with the
          // files' chunks.
          stage_ = Stage::sending;
          return;
        case SharingResponseFrame::REJECT:
          end(Ending::declined);
          return;
        case SharingResponseFrame::NOT_ENOUGH_SPACE:
          end(Ending::noSpace);
          return;
        case SharingResponseFrame::UNSUPPORTED_ATTACHMENT_TYPE:
          end(Ending::unsupported);
          return;
        case SharingResponseFrame::TIMED_OUT:
          end(Ending::timedOut);
          return;
        default:
          fail(Reason::badAnswer, "an answer of no known kind");
          return;
      }
    default:
      return;
  }
}

std::string OutgoingShare::keepAlive() {
  if (!channel_ || stage_ == Stage::ended) return {};
  // Counted up before use, so the first keep-alive has number 1. The count is separate from the
  // numbers of the phone's keep-alives, which readSealed echoes.
  const std::uint32_t number = ++keepAlives_;
  return sealed(offlineFrame(V1Frame::KEEP_ALIVE, [number](V1Frame& v1) {
    v1.mutable_keep_alive()->set_ack(false);
    v1.mutable_keep_alive()->set_seq_num(number);
  }));
}

std::string OutgoingShare::fileChunk(std::size_t file, std::int64_t offset, std::string_view body) {
  std::string out;
  fileChunkInto(out, file, offset, body);
  return out;
}

void OutgoingShare::fileChunkInto(std::string& out, std::size_t file, std::int64_t offset,
                                  std::string_view body) {
  // Out of stage, or for a file that does not exist, `out` is left untouched.
  if (stage_ != Stage::sending || file >= files_.size()) return;
  const std::int64_t size = files_[file].size;
  const auto type = PayloadTransferFrame::PayloadHeader::FILE;
  const std::string name = phoneFileName(files_[file].name);
  // With a size of 1000, a piece of 400 bytes at offset 600 reaches the end and brings the last
  // chunk with it. An empty file needs one call too, with offset 0 and no bytes, or its last chunk
  // never goes.
  const bool last = offset + static_cast<std::int64_t>(body.size()) >= size;
  // Room for the file's last chunk too, so that the piece is never moved.
  out.reserve(out.size() + body.size() + (last ? 1024 : 512) + 2 * name.size());
  // Head and piece are passed apart, so the file's bytes are not first copied into a protobuf
  // message as payloadChunk does.
  if (!channel_->sealFramedInto(
          out, fileChunkHead(payloadIds_[file], size, offset, name, body.size()), body)) {
    return;
  }
  // Its end goes apart: Samsung's phones drop a file whose last data also says it is the last.
  if (last) out += sealed(payloadChunk(payloadIds_[file], type, size, size, true, {}, name));
}

// Does not check that each file went whole: that is for the caller to know. A second call returns
// nothing, as the stage has moved on. The phone's acknowledgement shows up in phoneConfirmed().
std::string OutgoingShare::finish() {
  if (stage_ != Stage::sending) return {};
  stage_ = Stage::closing;
  return sealed(offlineFrame(V1Frame::DISCONNECTION, [](V1Frame& v1) {
    v1.mutable_disconnection()->set_request_safe_to_disconnect(true);
  }));
}

// Before the channel exists there is no way to tell the phone, and the result is empty. Otherwise
// the bytes returned still have to be written, although the stage is already ended.
std::string OutgoingShare::cancel() {
  if (stage_ == Stage::ended) return {};
  std::string out;
  if (channel_) {
    out += bytesPayload(sharingFrame(SharingV1Frame::CANCEL, [](SharingV1Frame&) {}));
    out += sealed(offlineFrame(V1Frame::DISCONNECTION, [](V1Frame& v1) {
      // No safe disconnect is asked for, because the send ends here without waiting for an
      // acknowledgement.
      v1.mutable_disconnection()->set_request_safe_to_disconnect(false);
    }));
  }
  end(Ending::cancelledHere);
  return out;
}

// Counts only while closing, so it cannot turn another ending into sent. It has to come before
// closed(), which would end the send as lost.
void OutgoingShare::delivered() {
  if (stage_ == Stage::closing) end(Ending::sent);
}

void OutgoingShare::closed() {
  switch (stage_) {
    case Stage::closing:
      // The phone ends it before it confirmed: whether the files are on it is for the
      // connection to tell (every byte taken), and it says so through delivered().
      fail(Reason::lost, "the phone closed the connection before it confirmed");
      return;
    case Stage::ended:
      return;
    default:
      fail(Reason::lost, "the phone closed the connection");
      return;
  }
}

}  // namespace tavrin::quickshare
