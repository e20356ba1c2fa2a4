// The secure channel after the handshake: each frame in a DeviceToDeviceMessage with the next
// sequence number, AES-256-CBC encrypted and HMAC-SHA256 signed in a SecureMessage. What comes
// in is believed only once its signature is right, and only in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nearby/quickshare/quickshare_keys.h"

namespace tavrin::quickshare {

class SecureChannel {
 public:
  SecureChannel(DirectionKeys sending, DirectionKeys receiving)
      : sending_(std::move(sending)), receiving_(std::move(receiving)) {}

  // The frame sealed as the next message; with a fresh random IV unless one is given (16
  // bytes). Empty when OpenSSL fails.
  std::string seal(std::string_view frame, std::string_view iv = {});
  // The same message, of the frame `head` + `tail`, framed with its length as it goes on the
  // wire: made in one pass, the tail (a file's piece) read once by the cipher and never
  // copied otherwise.
  std::string sealFramed(std::string_view head, std::string_view tail, std::string_view iv = {});
  // The same, added to `out` (whose room a caller that keeps it reuses); false when OpenSSL
  // fails, `out` then as it was.
  bool sealFramedInto(std::string& out, std::string_view head, std::string_view tail,
                      std::string_view iv = {});
  // The frame in the other side's next message; nothing when its signature is wrong, it does
  // not decrypt or parse, or it is not the next in order (after which the connection goes:
  // the numbers cannot meet again).
  std::optional<std::string> open(std::string_view message);

  int sent() const { return sent_; }
  int received() const { return received_; }

 private:
  bool sealFramedAt(std::string& out, std::string_view head, std::string_view tail,
                    std::string_view iv);

  DirectionKeys sending_;
  DirectionKeys receiving_;
  int sent_ = 0;
  int received_ = 0;
};

}  // namespace tavrin::quickshare
