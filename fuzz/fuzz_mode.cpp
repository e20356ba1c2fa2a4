// mode.txt: only the exact raw values (after trimming) are modes, and they read back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/send_mode.h"
#include "core/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!tavrin::isValidUtf8(bytes)) return 0;
  const std::string trimmed = tavrin::trimWhitespace(bytes);
  if (!tavrin::isValidUtf8(trimmed) || trimmed.size() > bytes.size()) std::abort();
  if (const auto mode = tavrin::sendModeFromRaw(trimmed)) {
    if (tavrin::rawValue(*mode) != trimmed) std::abort();
  }
  return 0;
}
