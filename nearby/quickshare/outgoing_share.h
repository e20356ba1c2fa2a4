// One send to a Quick Share phone, as the protocol runs it and without the connection: what to
// write, given what was read. The connection feeds it the phone's bytes and writes what it
// answers; the files' bytes it reads itself, once the phone's person accepted, and has each
// chunk wrapped here.
//
// The order: ConnectionRequest and ClientInit; the phone's ServerInit; ClientFinish and
// Tavrin's ConnectionResponse at once; the phone's ConnectionResponse; then, encrypted, the
// paired-key frames each way, the Introduction, the phone's decision, the files' chunks (each
// file's last chunk empty and apart) and a safe disconnect.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "nearby/quickshare/frame_reader.h"
#include "nearby/quickshare/secure_channel.h"
#include "nearby/quickshare/ukey2_client.h"

namespace tavrin::quickshare {

struct OutgoingFile {
  std::string name;  // as the phone will save it
  std::int64_t size = 0;
  std::string mimeType;
};

class OutgoingShare {
 public:
  enum class Stage {
    handshake,   // waiting for the phone's ServerInit
    connecting,  // for its ConnectionResponse
    pairing,     // for its paired-key frames
    deciding,    // its person decides
    sending,     // the files' chunks go
    closing,     // waiting for the phone to take the disconnect
    ended,
  };
  enum class Ending {
    none,
    sent,            // every file is on the phone: its TCP took every byte, then it
                     // confirmed the disconnect (or closed in order)
    declined,        // its person refused
    noSpace,         // the phone has no room
    unsupported,     // it does not take files of this kind
    timedOut,        // its person did not answer in time (as the phone says)
    cancelledThere,  // the phone's person cancelled
    cancelledHere,   // Tavrin's Cancel
    refused,         // the phone refused the connection
    fault,           // the phone broke the protocol, or its messages were not its own
  };

  // `name`: this computer's, as the phone shows it. `endpointId`: 4 letters or digits.
  OutgoingShare(std::string name, std::string endpointId, std::vector<OutgoingFile> files,
                std::unique_ptr<Ukey2Client> handshake);

  // For a phone that scanned Tavrin's QR code: how to sign the session's auth string with
  // the code's key, which proves to the phone that this is the computer whose code it read.
  void proveScannedCode(std::function<std::string(std::string_view authString)> sign) {
    signForCode_ = std::move(sign);
  }

  // What to write first.
  std::string begin();
  // The phone's bytes; what to write in answer (possibly nothing).
  std::string received(std::string_view bytes);
  // A keep-alive of Tavrin's own, while the phone's person decides (every few seconds).
  std::string keepAlive();
  // File `file`'s bytes at `offset`, in order, once `stage()` is sending; after its last
  // bytes the file's empty last chunk follows by itself.
  std::string fileChunk(std::size_t file, std::int64_t offset, std::string_view body);
  // The same, added to `out` (whose room the connection reuses from piece to piece).
  void fileChunkInto(std::string& out, std::size_t file, std::int64_t offset,
                     std::string_view body);
  // After the last file: the request to disconnect safely.
  std::string finish();
  // Tavrin's Cancel: the phone is told (when it can be), and the send ends.
  std::string cancel();
  // The files are on the phone: every byte written was taken by its TCP, and then the phone
  // confirmed the disconnect (phoneConfirmed()) or closed in order. Ends the send as sent.
  void delivered();
  // The connection closed (the phone's FIN, or its Disconnection without the ack): the send
  // ends as it stands, and while closing as a fault unless delivered() came first.
  void closed();
  // While closing: the phone acknowledged the safe disconnect.
  bool phoneConfirmed() const { return phoneConfirmed_; }

  Stage stage() const { return stage_; }
  Ending ending() const { return ending_; }
  // Whether a frame of the phone's has begun and not yet come whole.
  bool frameUnderWay() const { return reader_.held() > 0; }
  // The 4-digit code both sides show, once the handshake is done.
  const std::string& code() const { return code_; }
  // What went wrong, for a fault: its kind (badAnswer: the phone broke the protocol;
  // notTheDevice: a message not signed by the phone, or out of its order; lost: the phone
  // closed the connection before its end) and, for the log, the detail.
  Reason faultReason() const { return faultReason_; }
  const std::string& fault() const { return fault_; }

  // Bounds on what the phone sends within the secure channel.
  static constexpr std::int64_t kMaxBytesPayload = 64 * 1024;
  static constexpr std::size_t kMaxOpenPayloads = 8;

 private:
  std::string connectionRequest() const;
  std::string sealed(const std::string& offlineFrame);
  std::string bytesPayload(const std::string& sharingFrame);
  std::string pairedKeyEncryption();
  std::string pairedKeyResult();
  std::string introduction();
  void end(Ending ending);
  void fail(Reason reason, std::string why);
  void readPlain(const std::string& frame, std::string& out);
  void readSealed(const std::string& offlineFrame, std::string& out);
  void readSharingFrame(const std::string& frame, std::string& out);

  std::string name_;
  std::string endpointId_;
  std::vector<OutgoingFile> files_;
  std::vector<std::int64_t> payloadIds_;
  std::vector<std::int64_t> fileIds_;
  std::unique_ptr<Ukey2Client> handshake_;
  SessionKeys pendingKeys_;  // from the handshake until the phone accepts the connection
  std::optional<SecureChannel> channel_;
  Stage stage_ = Stage::handshake;
  Ending ending_ = Ending::none;
  std::string code_;
  std::string auth_;
  std::function<std::string(std::string_view)> signForCode_;
  std::string fault_;
  Reason faultReason_ = Reason::ok;
  bool phoneSentPairedKey_ = false;
  bool phoneConfirmed_ = false;
  std::uint32_t keepAlives_ = 0;
  FrameReader reader_;
  std::map<std::int64_t, std::string> payloads_;  // the phone's BYTES payloads, being read
};

// A file's name as the phone takes it: no ':', '/', '\' or NUL.
std::string phoneFileName(std::string_view name);

}  // namespace tavrin::quickshare
