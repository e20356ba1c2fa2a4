// The head of an HTTP request as Tavrin's small listeners read it.
#include "nearby/localsend/http_request.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(HttpRequestHead, GivesMethodPathQueryAndBodyLength) {
  const std::string text =
      "POST /api/localsend/v2/upload?sessionId=s%201&fileId=a+b&token=t%2Fx HTTP/1.1\r\n"
      "Host: 10.0.0.2:53317\r\ncontent-length:  295 \r\n\r\nBODY";
  HttpRequestHead head;
  ASSERT_EQ(readHttpRequestHead(text, head), HttpHeadStatus::complete);
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.path, "/api/localsend/v2/upload");
  EXPECT_EQ(head.query, (std::map<std::string, std::string>{
                            {"sessionId", "s 1"}, {"fileId", "a b"}, {"token", "t/x"}}));
  EXPECT_EQ(head.contentLength, 295u);
  EXPECT_EQ(text.substr(head.headBytes), "BODY");
}

TEST(HttpRequestHead, WaitsForTheBlankLineAndRefusesWhatIsMalformed) {
  HttpRequestHead head;
  EXPECT_EQ(readHttpRequestHead("GET /info HTTP/1.1\r\nHost: x\r\n", head),
            HttpHeadStatus::incomplete);
  const struct {
    const char* what;
    std::string text;
  } bad[] = {
      {"no version", "GET /info\r\n\r\n"},
      {"another version", "GET /info HTTP/2\r\n\r\n"},
      {"a target that is no path", "GET info HTTP/1.1\r\n\r\n"},
      {"a broken escape", "GET /a%4 HTTP/1.1\r\n\r\n"},
      {"an escape cut at the end", "GET /a?b=%2 HTTP/1.1\r\n\r\n"},
      {"a chunked body", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"a length that is no number", "POST /a HTTP/1.1\r\nContent-Length: 12x\r\n\r\n"},
      {"two lengths", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n"},
      {"a header without a colon", "GET /a HTTP/1.1\r\nHost\r\n\r\n"},
      {"a head over the bound", "GET /a HTTP/1.1\r\nX: " + std::string(kMaxHttpHeadBytes, 'x')},
      // Refused before any blank line: nothing that begins so becomes a request.
      {"a TLS handshake", std::string("\x16\x03\x01\x02\x00\x01", 6)},
      {"no method", " /a HTTP/1.1"},
      {"a method with a control character", "GE\rT"},
  };
  for (const auto& b : bad)
    EXPECT_EQ(readHttpRequestHead(b.text, head), HttpHeadStatus::bad) << b.what;
}

TEST(HttpRequestHead, AResponseSaysItsLengthAndCloses) {
  EXPECT_EQ(httpResponse(200, "{}"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\n{}");
  EXPECT_EQ(httpResponse(404),
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace tavrin
