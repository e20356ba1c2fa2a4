// Quick Share's framing on the connection: each message is its length (4 bytes, big-endian)
// and then its bytes. A length over 1 MiB is refused before anything of it is held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::quickshare {

inline constexpr std::size_t kMaxFrameBytes = 1 << 20;

// The message with its length in front.
std::string framed(std::string_view message);

class FrameReader {
 public:
  enum class Next { frame, waiting, tooLarge };

  // What arrived on the connection.
  void add(std::string_view bytes);
  // The next whole message into `frame`; waiting for more bytes; or a length over the bound
  // (the connection is not to be read further).
  Next next(std::string& frame);
  // Bytes held, not yet taken as messages.
  std::size_t held() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace tavrin::quickshare
