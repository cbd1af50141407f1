/*
 * Runs one WebSocket connection from the upgrade request to the closed socket. Accept performs the
 * handshake; OnAccepted logs the request, joins the hub and starts the read loop. The hub's calls
 * come in through Enqueue and CloseSend, which post to the socket's executor, where WriteNext
 * sends queued messages one by one and, once sending has ended and the queue is empty, the close
 * frame. Pending handlers hold a shared pointer to the session, so it is destroyed, and counted
 * out of the hub, only after they are gone.
 */
#include "http/websocket_session.h"

#include <fmt/format.h>

#include <boost/asio/post.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/error.hpp>
#include <utility>

#include "util/log.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;

// What the client was answered: the handshake checks fail with the
// WebSocket layer's own 400 (426 for an unsupported version); a failure
// after them is one of writing the 101.
int HandshakeStatus(beast::error_code error) {
  if (!error) return 101;
  // Has to come before the category test, which this error would also pass, turning the 426 into a
  // 400.
  if (error == websocket::error::bad_sec_version) return 426;
  if (error.category() ==
      websocket::make_error_code(websocket::error::closed).category()) {
    return 400;
  }
  return 101;
}

// Rebuilds a Beast request from the one already read, because the handshake must not wait for
// another header on the socket. insert, unlike set, keeps repeated headers.
bhttp::request<bhttp::empty_body> HandshakeRequest(const Context& context,
                                                   unsigned version) {
  bhttp::request<bhttp::empty_body> request;
  request.method_string(context.method());
  request.target(context.target());
  request.version(version);
  for (const Context::Header& header : context.request_headers()) {
    request.insert(header.name, header.value);
  }
  return request;
}

// A peer's close frame as "close 1000: \"bye\""; a frame without a code
// reads 1005 (no status received). The reason comes from the client, so it
// is escaped.
std::string DescribeClose(const websocket::close_reason& reason) {
  unsigned code = reason.code == websocket::close_code::none
                      ? unsigned(websocket::close_code::no_status)
                      : unsigned(reason.code);
  if (reason.reason.empty()) return fmt::format("close {}", code);
  return fmt::format(
      "close {}: {:?}", code,
      std::string_view(reason.reason.data(), reason.reason.size()));
}

}  // namespace

// The context must hold an acceptance. `acceptance` points into it, so the session is built from
// it before the context is moved on.
void StartWebSocket(Session::Socket socket, ConnectionLimit::Slot slot,
                    Context context, unsigned version,
                    std::chrono::steady_clock::time_point started,
                    RequestLog& request_log) {
  const Context::WebSocketAcceptance& acceptance = *context.websocket();
  auto session = std::make_shared<WebSocketSession>(
      std::move(socket), std::move(slot), acceptance.hub->state(),
      acceptance.client);
  session->Accept(std::move(context), version, started, request_log);
}

// ws_ reads the timeout through the parameter `hub` before hub_ takes it over, and close_deadline_
// needs ws_. Members initialize in declaration order, so the header must keep that order.
WebSocketSession::WebSocketSession(Session::Socket socket,
                                   ConnectionLimit::Slot slot,
                                   std::shared_ptr<WebSocketHub::State> hub,
                                   WebSocketClient client)
    : slot_(std::move(slot)),
      ws_(std::move(socket), hub->options.close_timeout),
      hub_(std::move(hub)),
      client_(std::move(client)),
      close_deadline_(ws_.get_executor()) {
  hub_->ConnectionOpened();
}

WebSocketSession::~WebSocketSession() { hub_->ConnectionEnded(); }

void WebSocketSession::Accept(Context context, unsigned version,
                              std::chrono::steady_clock::time_point started,
                              RequestLog& request_log) {
  // Kept as a member because OnAccepted still needs the request for the log. The request log must
  // outlive the handshake, as only its address is stored.
  context_.emplace(std::move(context));
  started_ = started;
  request_log_ = &request_log;
  ws_.read_message_max(hub_->options.message_limit);
  // Sends each message as a single frame.
  ws_.auto_fragment(false);
  ws_.text(true);
  ws_.async_accept(HandshakeRequest(*context_, version),
                   [self = shared_from_this()](beast::error_code error) {
                     self->OnAccepted(error);
                   });
}

void WebSocketSession::OnAccepted(beast::error_code error) {
  const Context& context = *context_;
  // Must precede the reset below: `context` refers into context_.
  request_log_->Record({std::chrono::system_clock::now(),
                        HandshakeStatus(error),
                        std::chrono::steady_clock::now() - started_,
                        context.client_ip(), context.method(), context.path()});
  context_.reset();
  if (error) {
    util::Logf("WebSocket 升级失败: {}", error.message());
    return CloseSocket();
  }
  // Registering before the first read puts the join ahead of any Unregister from a read failure on
  // the hub's strand, so a connection that ends at once is still removed.
  hub_->Register(shared_from_this());
  Read();
}

// Keeps a read pending although the messages are discarded: Beast handles pings and close frames
// only while reading. Clearing the buffer stops it from growing with each message.
void WebSocketSession::Read() {
  ws_.async_read(read_buffer_,
                 [self = shared_from_this()](beast::error_code error, size_t) {
                   if (error) return self->OnReadFailure(error);
                   self->read_buffer_.clear();
                   self->Read();
                 });
}

void WebSocketSession::OnReadFailure(beast::error_code error) {
  // A close the client started; one answering ours is expected. Going away
  // (1001) is a page being left; an abnormal end (1006) is no frame at all.
  if (error == websocket::error::closed && !close_sent_ &&
      ws_.reason().code != websocket::close_code::going_away) {
    util::Logf("WebSocket error: {}", DescribeClose(ws_.reason()));
  }
  hub_->Unregister(shared_from_this());
  CloseSocket();
}

void WebSocketSession::Enqueue(WebSocketHub::State::Payload payload) {
  asio::post(ws_.get_executor(), [self = shared_from_this(),
                                  payload = std::move(payload)]() mutable {
    if (self->send_closed_) return;
    // The message being written has left the queue and does not count. With a limit of 256, a new
    // message that finds 256 waiting is discarded and ends sending; those already queued are still
    // written if the close timeout allows.
    if (self->queue_.size() >= self->hub_->options.send_queue) {
      self->StopSending(CloseCode::none);
      self->hub_->Unregister(self);
      return;
    }
    self->queue_.push_back(std::move(payload));
    if (!self->writing_) self->WriteNext();
  });
}

void WebSocketSession::CloseSend(CloseCode code) {
  asio::post(ws_.get_executor(),
             [self = shared_from_this(), code] { self->StopSending(code); });
}

void WebSocketSession::StopSending(CloseCode code) {
  // The first call decides the close code. Later ones, such as the CloseSend that follows an
  // Unregister, change nothing.
  if (send_closed_) return;
  send_closed_ = true;
  close_code_ = code;
  // A client that stopped reading would hold the connection forever.
  close_deadline_.expires_after(hub_->options.close_timeout);
  close_deadline_.async_wait(
      [self = shared_from_this()](beast::error_code error) {
        // A cancelled wait arrives with an error, so only a real expiry cuts the connection.
        if (!error) self->CloseSocket();
      });
  // With a write in flight, its handler calls WriteNext and reaches the close frame after the
  // queue.
  if (!writing_) WriteNext();
}

// Beast allows one write at a time, and the close counts as one. Callers check writing_ first, and
// it stays true after async_close so that nothing follows the close frame.
void WebSocketSession::WriteNext() {
  if (queue_.empty()) {
    if (!send_closed_ || close_sent_) return;
    close_sent_ = true;
    writing_ = true;
    ws_.async_close(close_code_,
                    [self = shared_from_this()](beast::error_code) {
                      self->CloseSocket();
                    });
    return;
  }
  writing_ = true;
  WebSocketHub::State::Payload message = std::move(queue_.front());
  queue_.pop_front();
  asio::const_buffer bytes = asio::buffer(*message);
  // The handler owns the message, which keeps `bytes` valid during the write. Moving the pointer
  // does not move the string it points to.
  ws_.async_write(bytes,
                  [self = shared_from_this(), message = std::move(message)](
                      beast::error_code error, size_t) {
                    self->writing_ = false;
                    if (error) return self->CloseSocket();
                    self->WriteNext();
                  });
}

// Closing the socket fails the pending operations, and cancelling the timer releases the reference
// its handler holds. Several paths may call this for one connection, so errors are ignored.
void WebSocketSession::CloseSocket() {
  close_deadline_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).close(ignored);
}

}  // namespace http
