#pragma once

// A WebSocket client for tests, over a plain loopback socket. Once reading
// starts, a background thread reads every frame into a queue that the test
// takes from with a timeout; until then the client reads nothing, like a
// client that stalls.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace wstest {

struct Frame {
  enum class Kind {
    kText,
    kBinary,
    kClose,  // the server's close frame; `close_code` is 0 without a code
    kEnd,    // the connection ended without a close frame
  };
  Kind kind = Kind::kEnd;
  std::string text;  // message, or what ended the connection
  int close_code = 0;
};

class WsClient {
 public:
  WsClient();
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // The HTTP status the handshake got: 101 when the connection is open.
  // `receive_buffer` > 0 shrinks the socket's receive buffer first, so a
  // client that stops reading backs the server up sooner.
  int Connect(int port, const std::string& target, int receive_buffer = 0);

  void StartReading();
  // The next frame, or nullopt when none came within `timeout`.
  std::optional<Frame> Next(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Before StartReading only.
  void Send(const std::string& message, bool binary = false);
  // Starts the closing handshake; the code of the server's close frame, or
  // -1 when the connection was no longer open.
  int Close(int code, const std::string& reason = "");

 private:
  // Beast stays out of this header: every test that includes it compiled
  // the whole WebSocket stream otherwise.
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace wstest
