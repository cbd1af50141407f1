/*
 * Sends one HTTP request over a fresh loopback connection and splits the answer into status,
 * headers and body. Request writes the text, RawExchange connects, sends and collects the bytes,
 * and Parse takes them apart, undoing chunked encoding where the headers announce it. Reading
 * stops when the server closes the connection, which is why Request asks for "Connection: close";
 * on a connection kept open it would end only after the timeout.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testsupport {
namespace {

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the whole test process.
    ssize_t n =
        send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close early (e.g. after a 413)
    sent += size_t(n);
  }
}

// The timeout covers each wait for data, not the whole answer. Silence, a close and an error all
// end the loop alike, and whatever has arrived is returned.
std::string ReceiveAll(int fd, int timeout_ms) {
  std::string data;
  char buffer[65536];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, size_t(n));
  }
  return data;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Each chunk is a hexadecimal size line, the data and a line break. In "4\r\nWiki\r\n0\r\n\r\n"
// the size line ends at 1, the data starts at 3, and the next size is read at 1 + 2 + 4 + 2 = 9,
// where 0 ends the body.
std::string DecodeChunked(const std::string& body) {
  std::string out;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t line_end = body.find("\r\n", pos);
    if (line_end == std::string::npos) break;
    size_t size = std::stoul(body.substr(pos, line_end - pos), nullptr, 16);
    if (size == 0) break;
    out += body.substr(line_end + 2, size);
    pos = line_end + 2 + size + 2;
  }
  return out;
}

HttpResponse Parse(const std::string& raw) {
  HttpResponse response;
  size_t header_end = raw.find("\r\n\r\n");
  if (raw.size() < 12 || header_end == std::string::npos) {
    throw std::runtime_error("malformed HTTP answer: " + raw.substr(0, 200));
  }
  // In "HTTP/1.1 200" the status takes the three characters from offset 9, hence the minimum
  // length of 12 above.
  response.status = std::stoi(raw.substr(9, 3));
  size_t pos = raw.find("\r\n") + 2;
  while (pos < header_end) {
    size_t line_end = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, line_end - pos);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    response.headers.emplace_back(line.substr(0, colon), value);
    pos = line_end + 2;
  }
  response.body = raw.substr(header_end + 4);
  if (Lower(response.Header("Transfer-Encoding")) == "chunked") {
    response.body = DecodeChunked(response.body);
  }
  return response;
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return value;
  }
  return "";
}

std::string RawExchange(int port, const std::string& bytes, int timeout_ms) {
  int fd = ConnectLoopback(port);
  SendAll(fd, bytes);
  std::string answer = ReceiveAll(fd, timeout_ms);
  close(fd);
  return answer;
}

HttpResponse Request(int port, const std::string& method,
                     const std::string& target, const HeaderList& headers,
                     const std::string& body) {
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  request += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  request += "Connection: close\r\n";
  for (const auto& [name, value] : headers) {
    request += name + ": " + value + "\r\n";
  }
  // A POST or PUT without a body still states a length of 0, so the server knows that nothing
  // follows.
  if (!body.empty() || method == "POST" || method == "PUT") {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  return Parse(RawExchange(port, request, 30000));
}

}  // namespace testsupport
