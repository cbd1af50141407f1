#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace http {

// Whom a connection serves, as the code that accepted it knows them; the
// hub only hands it back to the connection's gate.
class WebSocketSubject {
 public:
  virtual ~WebSocketSubject() = default;
};

// Decides, before each event goes out, which connections may still receive
// it. Asked off the I/O threads, once per event for all the connections of
// the event's organization that share the gate, so it can query the
// database once for all of them.
class WebSocketGate {
 public:
  virtual ~WebSocketGate() = default;
  // One answer per subject, in order; false closes that connection without
  // delivering.
  virtual std::vector<bool> StillAllowed(
      int64_t organization_id,
      std::span<const WebSocketSubject* const> subjects) = 0;
};

// What a handler tells the engine about a connection it accepts.
struct WebSocketClient {
  // The only organization whose events the connection receives.
  int64_t organization_id = 0;
  std::shared_ptr<const WebSocketSubject> subject;
  // Null lets every event through. Must stay usable until the hub has shut
  // down.
  WebSocketGate* gate = nullptr;
};

}  // namespace http
