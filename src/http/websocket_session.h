#pragma once

// Engine-internal: one WebSocket connection, after an HTTP request that a
// handler accepted as a handshake. Every operation runs on the socket's
// executor (one thread per io_context), so its state needs no lock; other
// threads reach it through Enqueue and CloseSend, which post there.
//
// The reader reads and drops whatever the client sends. The writer writes
// the queued messages one at a time; once sending is closed it writes what
// is left, then a close frame, and ends the connection.

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "http/connection_limit.h"
#include "http/context.h"
#include "http/request_log.h"
#include "http/session.h"
#include "http/websocket_client.h"
#include "http/websocket_hub_state.h"
#include "http/websocket_transport.h"

namespace http {

// Completes the handshake of the request in `context` (which a handler
// accepted) on `socket`, logs the request with its outcome and serves the
// connection. Call on the socket's executor.
void StartWebSocket(Session::Socket socket, ConnectionLimit::Slot slot,
                    Context context, unsigned version,
                    std::chrono::steady_clock::time_point started,
                    RequestLog& request_log);

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  using CloseCode = boost::beast::websocket::close_code;

  WebSocketSession(Session::Socket socket, ConnectionLimit::Slot slot,
                   std::shared_ptr<WebSocketHub::State> hub,
                   WebSocketClient client);
  ~WebSocketSession();

  void Accept(Context context, unsigned version,
              std::chrono::steady_clock::time_point started,
              RequestLog& request_log);

  const WebSocketClient& client() const { return client_; }

  // Any thread. Queues a message; a full queue drops the connection.
  void Enqueue(WebSocketHub::State::Payload payload);
  // Any thread. Sends what is queued, then a close frame with `code` (none:
  // an empty close frame).
  void CloseSend(CloseCode code);

 private:
  void OnAccepted(boost::beast::error_code error);
  void Read();
  void OnReadFailure(boost::beast::error_code error);
  void StopSending(CloseCode code);
  void WriteNext();
  void CloseSocket();

  // Declared first, so it is given back only once the socket is closed.
  ConnectionLimit::Slot slot_;
  boost::beast::websocket::stream<WebSocketTransport> ws_;
  const std::shared_ptr<WebSocketHub::State> hub_;
  const WebSocketClient client_;

  // The handshake request, until its log line is written.
  std::optional<Context> context_;
  std::chrono::steady_clock::time_point started_;
  RequestLog* request_log_ = nullptr;

  boost::beast::flat_buffer read_buffer_;
  std::deque<WebSocketHub::State::Payload> queue_;  // not yet being written
  bool writing_ = false;  // a message or the close frame is being written
  bool send_closed_ = false;
  bool close_sent_ = false;
  CloseCode close_code_ = CloseCode::none;
  boost::asio::steady_timer close_deadline_;
};

}  // namespace http
