// What a Quick Share phone sends on the connection: the framing, the handshake's reply and the
// secure channel's messages, whatever the bytes. Nothing may be believed without the right
// signature, and nothing read past its bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nearby/quickshare/frame_reader.h"
#include "nearby/quickshare/secure_channel.h"
#include "nearby/quickshare/ukey2_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::quickshare;
  static const auto client = Ukey2Client::startWith(std::string(32, '\x11'), std::string(32, 'r'));
  const DirectionKeys keys{std::string(32, 'e'), std::string(32, 's')};
  SecureChannel channel(keys, keys);
  FrameReader reader;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // In pieces of a size the first byte chooses, as reads may cut them.
  const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  std::string frame;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    reader.add(input.substr(at, piece));
    for (;;) {
      const auto next = reader.next(frame);
      if (next == FrameReader::Next::tooLarge) return 0;
      if (next == FrameReader::Next::waiting) break;
      if (frame.size() > kMaxFrameBytes) std::abort();
      std::string why;
      if (client) client->finish(frame, &why);
      if (const auto opened = channel.open(frame); opened && channel.received() < 1) std::abort();
    }
  }
  if (reader.held() > input.size()) std::abort();
  return 0;
}
