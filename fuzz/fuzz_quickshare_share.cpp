// A send after a fixed handshake, fed frames the phone's keys sealed (so that the fuzzer reaches
// past the signature): whatever they hold, the send ends or goes on within its bounds, and no
// file byte goes before the phone accepted.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nearby/quickshare/frame_reader.h"
#include "nearby/quickshare/outgoing_share.h"
#include "quickshare.pb.h"
#include "tests/quickshare_transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::quickshare;
  static const Transcript t;
  static const auto keys = t.keys();
  if (!keys) std::abort();
  OutgoingShare share("Tavrin", "TAV1", {{"Screenshot 1.png", 100, "image/png"}},
                      Ukey2Client::startWith(t.clientKey, t.clientRandom));
  share.begin();
  share.received(framed(t.serverInit));
  OfflineFrame accept;
  accept.set_version(OfflineFrame::V1);
  accept.mutable_v1()->set_type(V1Frame::CONNECTION_RESPONSE);
  accept.mutable_v1()->mutable_connection_response()->set_response(ConnectionResponseFrame::ACCEPT);
  share.received(framed(accept.SerializeAsString()));
  SecureChannel phone(keys->server, keys->client);
  // Pieces of the input, each a frame: a byte with its length, then that many bytes.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bool accepted = false;
  for (std::size_t at = 0; at < input.size() && share.stage() != OutgoingShare::Stage::ended;) {
    const std::size_t length = static_cast<unsigned char>(input[at++]);
    const std::string_view piece = input.substr(at, length);
    at += piece.size();
    const OutgoingShare::Stage before = share.stage();
    share.received(framed(phone.seal(piece)));
    accepted |=
        before == OutgoingShare::Stage::deciding && share.stage() == OutgoingShare::Stage::sending;
  }
  const std::string chunk = share.fileChunk(0, 0, std::string(100, 'x'));
  if (!chunk.empty() && (!accepted || share.stage() != OutgoingShare::Stage::sending)) std::abort();
  return 0;
}
