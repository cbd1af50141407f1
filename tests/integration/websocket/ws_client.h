#pragma once

// A WebSocket client for tests, over a plain loopback socket. Once reading
// starts, a background thread reads every frame into a queue that the test
// takes from with a timeout; until then the client reads nothing, like a
// client that stalls.

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
  void ReadLoop();
  void Push(Frame frame);

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  std::thread reader_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Frame> frames_;
};

}  // namespace wstest
