// The head of an HTTP request from the network: refused, incomplete, or read within bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nearby/localsend/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tavrin::HttpRequestHead head;
  if (tavrin::readHttpRequestHead(text, head) == tavrin::HttpHeadStatus::complete) {
    if (head.headBytes > size || head.headBytes > tavrin::kMaxHttpHeadBytes) std::abort();
    if (head.path.empty() || head.path[0] != '/' || head.method.empty()) std::abort();
  }
  return 0;
}
