// What a Quick Share device publishes on mDNS: its instance name and its EndpointInfo (the
// TXT record's `n`, base64url), read within bounds whatever the bytes; and its QR field, held
// up to a code's key (a name it unseals is UTF-8).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/unicode_text.h"
#include "nearby/quickshare/endpoint_info.h"
#include "nearby/quickshare/qr_code_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::quickshare;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto info = readEndpointInfo(input)) {
    if (info->name && (info->name->size() > size || !tavrin::isValidUtf8(*info->name)))
      std::abort();
    if (info->qrData.size() > size) std::abort();
    static const auto key = QrCodeKey::makeWith(std::string(32, '\x11'));
    if (const auto scanned = key->recognise(info->qrData);
        scanned && scanned->name && !tavrin::isValidUtf8(*scanned->name)) {
      std::abort();
    }
  }
  if (const auto decoded = fromBase64Url(input)) {
    if (base64Url(*decoded) != input) std::abort();  // one spelling for each value
    readEndpointInfo(*decoded);
  }
  if (const auto id = endpointIdOfInstance(input); id && id->size() != 4) std::abort();
  return 0;
}
