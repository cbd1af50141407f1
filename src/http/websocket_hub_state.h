#pragma once

// Engine-internal: what the hub shares with its connections.

#include <atomic>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "http/websocket_client.h"
#include "http/websocket_hub.h"

namespace http {

class WebSocketSession;

struct WebSocketHub::State : std::enable_shared_from_this<State> {
  using SessionPtr = std::shared_ptr<WebSocketSession>;
  using Payload = std::shared_ptr<const std::string>;

  explicit State(WebSocketHubOptions hub_options);

  // Hand-over to the strand; any thread.
  void Register(SessionPtr session);
  void Unregister(SessionPtr session);

  // Counted by every connection from its construction to its destruction,
  // handshake included, so that WaitClosed sees all of them.
  void ConnectionOpened();
  void ConnectionEnded();

  bool Closing();

  // On the strand.
  void FanOut(int64_t organization_id, const Payload& payload);
  void RemoveAll();
  // On a delivery thread: the connections of one organization that share a
  // gate.
  void Deliver(int64_t organization_id, WebSocketGate* gate,
               const std::vector<SessionPtr>& sessions, const Payload& payload);

  const WebSocketHubOptions options;
  boost::asio::thread_pool pool;
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand;

  // Written on the strand only (or once the pool has stopped for good).
  std::unordered_map<int64_t, std::unordered_set<SessionPtr>> clients;
  // One delivery strand per organization, so that each client gets an
  // organization's events in the order they were broadcast, while other
  // organizations' deliveries run beside them.
  std::unordered_map<
      int64_t, boost::asio::strand<boost::asio::thread_pool::executor_type>>
      deliveries;
  std::atomic<size_t> client_count = 0;

  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by `mutex`.
  size_t pending_events = 0;
  size_t open_connections = 0;
  bool closing = false;
};

}  // namespace http
