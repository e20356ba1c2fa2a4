/*
 * Reads a request head from the bytes received so far and builds whole responses as strings. The
 * reader keeps no state between calls: while it answers incomplete, the caller adds bytes and
 * passes the buffer again from its start. It checks the method's characters first, then the blank
 * line and the size bound, and only then splits the request line, the query and the headers. The
 * head is filled in along the way, so its values count only when the answer is complete.
 */
#include "nearby/localsend/http_request.h"

#include <algorithm>
#include <charconv>

namespace tavrin {
namespace {

// Only `a` is folded, so `b` must be given in lower case: "Content-Length" matches
// "content-length", but not the other way round. Just ASCII letters are folded, whatever the
// locale.
bool lowerEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns each %XX into its byte: "%2F" is 2 * 16 + 15 = 47, a slash. A cut-off or non-hex escape
// fails the whole text. A plus sign becomes a space only where the caller asks, as for the query;
// in a path it stays a plus.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must be inside the text: in "%4" the index 0 + 2 reaches the size 2, so it is
      // refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += (plusIsSpace && text[i] == '+') ? ' ' : text[i];
    }
  }
  return out;
}

// A status not listed here still goes out with its own number, but with the last text; a new one
// needs its case.
const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    case 429:
      return "Too Many Requests";
    default:
      return "Internal Server Error";
  }
}

// A method is a token (RFC 9110): letters, digits and a few marks.
bool isTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

HttpHeadStatus readHttpRequestHead(std::string_view buffer, HttpRequestHead& head) {
  // What does not begin as a request is refused at its first bytes (a TLS handshake on a plain
  // port, noise), not waited on until a blank line that never comes.
  const size_t methodEnd = buffer.find(' ');
  // Without a space yet, this is the whole buffer: "POS" passes and waits for more, and so does an
  // empty buffer.
  const std::string_view method = buffer.substr(0, methodEnd);
  if ((methodEnd == 0) || !std::all_of(method.begin(), method.end(), isTokenChar))
    return HttpHeadStatus::bad;
  const size_t end = buffer.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    // A head that never ends is refused once it passes the bound, so the caller need not buffer
    // without limit.
    return buffer.size() > kMaxHttpHeadBytes ? HttpHeadStatus::bad : HttpHeadStatus::incomplete;
  }
  // The blank line counts too: a head of exactly kMaxHttpHeadBytes is still accepted.
  if (end + 4 > kMaxHttpHeadBytes) return HttpHeadStatus::bad;
  head = HttpRequestHead{};
  head.headBytes = end + 4;
  std::string_view lines = buffer.substr(0, end);
  const size_t lineEnd = lines.find("\r\n");
  const std::string_view requestLine = lines.substr(0, lineEnd);
  lines = lineEnd == std::string_view::npos ? std::string_view() : lines.substr(lineEnd + 2);

  const size_t firstSpace = requestLine.find(' ');
  const size_t lastSpace = requestLine.rfind(' ');
  // Fewer than two spaces means that the target or the version is missing. In "GET / HTTP/1.1" the
  // spaces are at 3 and 5, which leaves 5 - 3 - 1 = 1 character of target.
  if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return HttpHeadStatus::bad;
  head.method = std::string(requestLine.substr(0, firstSpace));
  const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = requestLine.substr(lastSpace + 1);
  if (head.method.empty() || target.empty() || target.front() != '/' ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return HttpHeadStatus::bad;
  }
  const size_t question = target.find('?');
  // The split at the question mark comes before decoding, so an escaped one (%3F) stays part of
  // the path.
  const auto path = percentDecoded(target.substr(0, question), false);
  if (!path) return HttpHeadStatus::bad;
  head.path = *path;
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    // Pairs are also split before they are decoded, which keeps %26 and %3D inside a value.
    // "a=1&b" gives a the value "1" and b an empty one.
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const size_t equals = pair.find('=');
      const auto name = percentDecoded(pair.substr(0, equals), true);
      const auto value = percentDecoded(
          equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
      if (!name || !value) return HttpHeadStatus::bad;
      // A repeated name keeps its last value, and a pair without a name is dropped.
      if (!name->empty()) head.query[*name] = *value;
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
  }

  // Tells a stated length of 0 from none at all: "0" followed by "5" must be refused, though
  // contentLength is 0 in both cases.
  bool lengthSeen = false;
  while (!lines.empty()) {
    const size_t next = lines.find("\r\n");
    const std::string_view line = lines.substr(0, next);
    lines = next == std::string_view::npos ? std::string_view() : lines.substr(next + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return HttpHeadStatus::bad;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    // With a transfer coding, Content-Length would not tell where the body ends.
    if (lowerEquals(name, "transfer-encoding")) return HttpHeadStatus::bad;
    if (lowerEquals(name, "content-length")) {
      std::uint64_t length = 0;
      // Digits alone pass: a sign or a value beyond 64 bits is an error, and "12a" leaves `rest`
      // short of the end. The same length given twice is accepted.
      const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      // Two different lengths are a smuggling attempt, not a request.
      if (error != std::errc() || rest != value.data() + value.size() || value.empty() ||
          (lengthSeen && length != head.contentLength)) {
        return HttpHeadStatus::bad;
      }
      head.contentLength = length;
      lengthSeen = true;
    }
  }
  return HttpHeadStatus::complete;
}

// The length is written for an empty body too, so the client does not wait for one. Closing the
// connection, as the header announces, is left to the caller.
std::string httpResponse(int status, std::string_view body, std::string_view contentType) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
  if (!body.empty()) out += "Content-Type: " + std::string(contentType) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

}  // namespace tavrin
