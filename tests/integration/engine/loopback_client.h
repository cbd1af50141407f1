#pragma once

// A loopback connection driven byte by byte, for clients that misbehave:
// say nothing, trickle their header, never read, or vanish mid-answer.

#include <chrono>
#include <string>
#include <string_view>

namespace enginetest {

class Client {
 public:
  explicit Client(int port);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  // False once the server has gone away.
  bool Send(std::string_view bytes);
  // Reads what arrives within `wait`; stops at the end of the stream.
  std::string ReadFor(std::chrono::milliseconds wait);
  // Reads until an answer's head has arrived, or `wait` has passed.
  std::string ReadHeadWithin(std::chrono::milliseconds wait);
  // Whether the server ends the connection within `wait`, reading and
  // discarding whatever it sends first.
  bool ClosedWithin(std::chrono::milliseconds wait);
  // Drops the connection with a reset, as a client that crashed would,
  // whatever the server was still sending.
  void Reset();

 private:
  // An empty marker reads for the whole of `wait`.
  std::string ReadUntil(std::string_view marker,
                        std::chrono::milliseconds wait);

  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// The status of a raw answer, 0 when there is none.
int StatusOf(const std::string& answer);

}  // namespace enginetest
