#pragma once

// The live WebSocket connections and the events fanned out to them. One
// strand alone owns the set of connections; connections join it when their
// handshake completes (see Context::AcceptWebSocket) and leave when they
// close. Each event is checked on a delivery thread against the gates of
// its organization's connections (WebSocketGate), then queued on every
// connection still allowed, whose writer sends it; the others are closed.
// A connection that falls `send_queue` messages behind is dropped rather
// than waited for.
//
//   http::WebSocketHub hub;
//   ... routes that AcceptWebSocket(hub, ...), a Server ...
//   hub.Broadcast(organization_id, R"({"type":"stock_update",...})");
//   // shutting down, while the server's I/O threads still run:
//   hub.CloseAll();
//   hub.WaitClosed(std::chrono::seconds(5));
//   // after Server::Run returned, before the server is destroyed:
//   hub.Shutdown();

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace http {

struct WebSocketHubOptions {
  // Events waiting for fan-out; Broadcast waits while this many are pending.
  size_t event_queue = 256;
  // Messages waiting to be written to one connection.
  size_t send_queue = 256;
  // Largest message a client may send; a larger one closes the connection.
  // Clients send nothing the server uses.
  size_t message_limit = 4096;
  // Threads running the gates' checks, which may query the database.
  int delivery_threads = 8;
  // How long a closing connection may take to write what is queued and to
  // finish the closing handshake before it is cut.
  std::chrono::milliseconds close_timeout{5000};
};

class WebSocketHub {
 public:
  explicit WebSocketHub(WebSocketHubOptions options = {});
  // Shuts down.
  ~WebSocketHub();
  WebSocketHub(const WebSocketHub&) = delete;
  WebSocketHub& operator=(const WebSocketHub&) = delete;

  // Queues `payload` as one text message for every connection of the
  // organization. Waits while `event_queue` events are pending, so never
  // call it from an I/O thread. Dropped once closing has begun.
  void Broadcast(int64_t organization_id, std::string payload);

  // Connections that have joined and not left; for monitoring.
  size_t ConnectionCount() const;

  // Sends every connection what is queued for it and a "going away" close,
  // and refuses connections from now on. Returns at once; any thread.
  void CloseAll();
  // Waits until every connection has ended; false when `timeout` passed
  // first. Not from an I/O thread: they must run for connections to end.
  bool WaitClosed(std::chrono::milliseconds timeout);
  // CloseAll, then waits for running deliveries and lets go of every
  // connection. Call before the server whose connections they are, and the
  // gates, are destroyed. Idempotent.
  void Shutdown();

  // Engine-internal.
  struct State;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace http
