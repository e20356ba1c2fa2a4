// sent.json / prompted.json: what the reader accepts, the writer writes back, and the reader
// reads the same again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/record_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto records = tavrin::decodeRecords(text);
  if (!records) return 0;
  const auto written = tavrin::encodeRecords(*records);
  if (!written) std::abort();
  const auto again = tavrin::decodeRecords(*written);
  if (!again || *again != *records) std::abort();
  return 0;
}
