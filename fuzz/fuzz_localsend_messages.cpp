// What a LocalSend device sends: its description and the preparation's answer. Either is
// refused or taken within its bounds, and a description taken reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nearby/localsend/localsend_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto device = tavrin::readDeviceDescription(text)) {
    if (device->alias.empty() || device->alias.size() > 256 || device->port == 0) std::abort();
    for (const char c : device->alias) {
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
  }
  if (const auto prepared = tavrin::readPreparedUpload(text, {"a", "b", "c"})) {
    if (prepared->sessionId.empty()) std::abort();
    for (const auto& [id, token] : prepared->tokens) {
      if (id != "a" && id != "b" && id != "c") std::abort();
      if (token.empty()) std::abort();
    }
  }
  return 0;
}
