// What anyone on the network multicasts to mDNS's port: read with bounds, and gathered into
// at most the bounded number of instances and hosts, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nearby/quickshare/mdns_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::quickshare;
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  MdnsServices services("_FC9F5ED42C8A._tcp.local");
  if (const auto records = readMdnsResponse(packet)) {
    for (const auto& record : *records) {
      if (record.name.size() > 255 || record.target.size() > 255) std::abort();
    }
    services.add(*records, 0);
    if (services.found(1).size() > MdnsServices::kMaxEntries) std::abort();
  }
  return 0;
}
