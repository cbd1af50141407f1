/*
 * Pins the exact bytes of a serialized response head, from the status line to the closing blank
 * line. Both tests build a ResponseHead, pass it through Serialize and compare the whole string,
 * so a change in field order, spacing or framing shows up as a failure.
 */
#include "http/response_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http {
namespace {

constexpr std::string_view kDate = "Sun, 06 Nov 1994 08:49:37 GMT";

std::string Serialize(ResponseHead head) {
  // Starts non-empty so that a serializer that appended instead of replacing would fail the
  // comparisons.
  std::string out = "stale";
  SerializeResponseHead(head, out);
  return out;
}

TEST(SerializeResponseHeadTest, WritesStatusFieldsAndFraming) {
  std::vector<Context::Header> headers = {{"ETag", R"(W/"a-1")"},
                                          {"Location", "/x"}};
  EXPECT_EQ(Serialize({.status = 200,
                       .date = kDate,
                       .content_type = "text/plain",
                       .headers = &headers,
                       .content_length = 5}),
            "HTTP/1.1 200 OK\r\n"
            "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "ETag: W/\"a-1\"\r\n"
            "Location: /x\r\n"
            "Content-Type: text/plain\r\n"
            "Content-Length: 5\r\n\r\n");
  EXPECT_EQ(Serialize({.status = 304, .keep_alive = false, .date = kDate}),
            "HTTP/1.1 304 Not Modified\r\n"
            "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Connection: close\r\n\r\n");
  // 799 has no reason phrase, yet the space after the code stays. HTTP/1.0 states keep-alive,
  // while 1.1 stated only close.
  EXPECT_EQ(Serialize({.version = 10, .status = 799, .date = kDate}),
            "HTTP/1.0 799 \r\n"
            "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "Connection: keep-alive\r\n\r\n");
}

TEST(SerializeResponseHeadTest, HandlerHeadersCannotInjectOrReframe) {
  // CR and LF turn into one space apiece, hence the two spaces in X-Note. Malformed names are
  // dropped, and so are framing headers: content_length decides.
  std::vector<Context::Header> headers = {
      {"X-Note", "a\r\nSet-Cookie: evil=1"},
      {"Bad Name", "x"},
      {"X-Bad:", "x"},
      {"", "x"},
      {"content-length", "999"},
      {"Transfer-Encoding", "chunked"},
      {"Connection", "upgrade"},
  };
  EXPECT_EQ(Serialize({.status = 200,
                       .date = kDate,
                       .headers = &headers,
                       .content_length = 0}),
            "HTTP/1.1 200 OK\r\n"
            "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
            "X-Note: a  Set-Cookie: evil=1\r\n"
            "Content-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace http
