#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace http::testing {

struct RawResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  bool has(const std::string& name) const { return headers.contains(name); }
  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

// A plain TCP connection to 127.0.0.1 that sends raw bytes and reads
// responses byte-exactly, so framing faults show. Reads give up after a few
// seconds instead of hanging a test.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Send(std::string_view bytes);
  // One response; the body is read by Content-Length unless the answer is to
  // HEAD, 1xx, 204 or 304. Status 0 when the connection ends first.
  RawResponse Read(bool head_request = false);
  // True when the server has closed the connection (after any buffered
  // bytes).
  bool ClosedByServer();

 private:
  bool Fill();

  int fd_;
  std::string buffer_;
};

// Sends one request on a fresh connection and reads the answer.
RawResponse Exchange(uint16_t port, std::string_view request);

}  // namespace http::testing
