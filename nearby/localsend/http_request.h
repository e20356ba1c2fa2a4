// The head of an HTTP/1.1 request, read as a small server needs it: the method, the path, the
// query's values and the body's length. Bounded: a head larger than kMaxHttpHeadBytes is
// refused, and a body must say its length (no chunked bodies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr size_t kMaxHttpHeadBytes = 16 * 1024;

struct HttpRequestHead {
  std::string method;
  std::string path;                          // percent-decoded, without the query
  std::map<std::string, std::string> query;  // percent-decoded names and values
  std::uint64_t contentLength = 0;
  size_t headBytes = 0;  // where the body starts in the buffer
};

enum class HttpHeadStatus { incomplete, complete, bad };

// Reads the head at the start of `buffer`. `incomplete` until its blank line has arrived;
// `bad` for anything malformed or over the bound.
HttpHeadStatus readHttpRequestHead(std::string_view buffer, HttpRequestHead& head);

// A whole response without a body, or with a short one.
std::string httpResponse(int status, std::string_view body = {},
                         std::string_view contentType = "application/json");

}  // namespace tavrin
