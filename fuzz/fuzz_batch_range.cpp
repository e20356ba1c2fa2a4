// minutes.txt: whatever it holds, the batch range is above 0 and at most 120.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/number_text.h"
#include "core/stored_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double minutes = tavrin::batchRangeFromText(text);
  if (!(minutes > 0 && minutes <= 120)) std::abort();
  if (tavrin::wholeMinutesText(minutes).empty()) std::abort();
  return 0;
}
