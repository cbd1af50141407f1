/*
 * Speaks HTTP/1.1 over a bare loopback socket for tests that need control of the exact bytes. Send
 * writes them as given, and Read takes one response out of buffer_, which Fill tops up from the
 * socket. Bytes beyond that response stay in buffer_ for the next Read, or make ClosedByServer
 * return false.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace http::testing {

RawConnection::RawConnection(uint16_t port)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw std::runtime_error("socket");
  // Five seconds for each recv, not for a whole response.
  timeval timeout{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is closed by hand before the throw, because the destructor does not run when a
  // constructor throws.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    ::close(fd_);
    throw std::runtime_error("connect");
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

// MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising SIGPIPE,
// which would end the test process.
void RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;  // the server may refuse before reading it all
    bytes.remove_prefix(size_t(sent));
  }
}

// End of stream, error and timeout all give false.
bool RawConnection::Fill() {
  char chunk[16 * 1024];
  ssize_t received = ::recv(fd_, chunk, sizeof chunk, 0);
  if (received <= 0) return false;
  buffer_.append(chunk, size_t(received));
  return true;
}

RawResponse RawConnection::Read(bool head_request) {
  RawResponse response;
  size_t header_end;
  while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) return response;
  }
  // Keeps the last header's own CRLF, so the loop below finds an end for each line.
  std::string head = buffer_.substr(0, header_end + 2);
  buffer_.erase(0, header_end + 4);

  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  response.status = std::stoi(status_line.substr(status_line.find(' ') + 1));
  for (size_t start = line_end + 2; start < head.size();) {
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end - start);
    size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t value_start = line.find_first_not_of(' ', colon + 1);
    // A repeated header keeps its last value.
    response.headers[name] =
        value_start == std::string::npos ? "" : line.substr(value_start);
    start = end + 2;
  }

  bool bodiless = head_request || response.status < 200 ||
                  response.status == 204 || response.status == 304;
  // Without a Content-Length the body is taken as empty, and whatever follows stays in buffer_.
  size_t length = bodiless || !response.has("content-length")
                      ? 0
                      : std::stoul(response.header("content-length"));
  // If the stream ends early, the body is returned shorter than announced.
  while (buffer_.size() < length) {
    if (!Fill()) break;
  }
  response.body = buffer_.substr(0, length);
  buffer_.erase(0, response.body.size());
  return response;
}

// May wait for the receive timeout, which counts as still open. Bytes that arrive instead are kept
// for Read.
bool RawConnection::ClosedByServer() {
  if (!buffer_.empty()) return false;
  char chunk[16 * 1024];
  ssize_t received = ::recv(fd_, chunk, sizeof chunk, 0);
  if (received > 0) buffer_.append(chunk, size_t(received));
  return received == 0 || (received < 0 && errno == ECONNRESET);
}

RawResponse Exchange(uint16_t port, std::string_view request) {
  RawConnection connection(port);
  connection.Send(request);
  return connection.Read(request.starts_with("HEAD "));
}

}  // namespace http::testing
