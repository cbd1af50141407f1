/*
 * Drives one TCP connection to the local machine for tests. The reading calls share ReadUntil,
 * which sets closed_ when the stream ends, and later reads then return at once with nothing.
 * ClosedWithin discards what it reads, so an answer must be collected before calling it.
 */
#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace enginetest {

using Clock = std::chrono::steady_clock;

Client::Client(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ =
      connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Client::~Client() {
  if (fd_ >= 0) close(fd_);
}

bool Client::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would kill the test
    // process with SIGPIPE.
    ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(size_t(sent));
  }
  return true;
}

std::string Client::ReadFor(std::chrono::milliseconds wait) {
  return ReadUntil("", wait);
}

std::string Client::ReadHeadWithin(std::chrono::milliseconds wait) {
  return ReadUntil("\r\n\r\n", wait);
}

std::string Client::ReadUntil(std::string_view marker,
                              std::chrono::milliseconds wait) {
  std::string received;
  auto deadline = Clock::now() + wait;
  while (!closed_ && Clock::now() < deadline &&
         (marker.empty() || received.find(marker) == std::string::npos)) {
    pollfd ready{fd_, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    // The deadline may pass after the loop's check, and a negative timeout would make poll wait
    // without limit.
    if (poll(&ready, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) {
      break;
    }
    char chunk[65536];
    ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    // Zero is an orderly end and a negative result an error such as a reset; both count as closed.
    if (got <= 0) {
      closed_ = true;
      break;
    }
    received.append(chunk, size_t(got));
  }
  return received;
}

bool Client::ClosedWithin(std::chrono::milliseconds wait) {
  ReadFor(wait);
  return closed_;
}

void Client::Reset() {
  // A zero linger time makes close send a reset and drop unsent data.
  linger abort{.l_onoff = 1, .l_linger = 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(fd_);
  // Keeps the destructor from closing a descriptor number that may be in use again.
  fd_ = -1;
  closed_ = true;
}

int StatusOf(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

}  // namespace enginetest
