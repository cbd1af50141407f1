#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Value of the first header with this name (case-insensitive), or "".
  std::string Header(const std::string& name) const;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A blocking HTTP/1.1 client over a plain loopback socket: one connection
// per request, closed after the answer.
HttpResponse Request(int port, const std::string& method,
                     const std::string& target, const HeaderList& headers = {},
                     const std::string& body = "");

// Sends raw bytes and returns everything the server writes back until it
// closes the connection (or `timeout_ms` passes without data).
std::string RawExchange(int port, const std::string& bytes,
                        int timeout_ms = 3000);

}  // namespace testsupport
