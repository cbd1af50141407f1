#pragma once

// Engine-internal: the socket under a WebSocket stream. Once close frames
// have been exchanged, the WebSocket layer shuts down its sending side and
// waits for the client to end the TCP connection; here that wait is
// bounded, so a client that never ends it cannot hold the connection.

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "http/session.h"

namespace http {

class WebSocketTransport : public Session::Socket {
 public:
  WebSocketTransport(Session::Socket socket,
                     std::chrono::milliseconds teardown_limit)
      : Session::Socket(std::move(socket)),
        teardown_limit_(teardown_limit),
        teardown_deadline_(get_executor()) {}

  // Found by the WebSocket layer through argument-dependent lookup, and
  // preferred to its own overload for plain sockets.
  //
  // The deadline and the teardown can both finish in one turn of the loop,
  // and the handler may end the connection and this transport with it; so
  // the handler runs only once both have finished, and neither touches the
  // transport after that.
  template <class Handler>
  friend void async_teardown(boost::beast::role_type role,
                             WebSocketTransport& transport, Handler&& handler) {
    struct Pending {
      explicit Pending(std::decay_t<Handler> on_done)
          : handler(std::move(on_done)) {}
      std::decay_t<Handler> handler;
      std::optional<boost::beast::error_code> result;
      bool deadline_done = false;
    };
    auto pending = std::make_shared<Pending>(std::forward<Handler>(handler));
    transport.teardown_deadline_.expires_after(transport.teardown_limit_);
    transport.teardown_deadline_.async_wait(
        [&transport, pending](boost::beast::error_code error) {
          pending->deadline_done = true;
          if (pending->result) {
            return std::move(pending->handler)(*pending->result);
          }
          if (error) return;
          boost::beast::error_code ignored;
          transport.close(ignored);
        });
    boost::beast::websocket::async_teardown(
        role, static_cast<Session::Socket&>(transport),
        [&transport, pending](boost::beast::error_code error) {
          pending->result = error;
          if (pending->deadline_done) {
            return std::move(pending->handler)(error);
          }
          transport.teardown_deadline_.cancel();
        });
  }

 private:
  std::chrono::milliseconds teardown_limit_;
  boost::asio::steady_timer teardown_deadline_;
};

}  // namespace http
