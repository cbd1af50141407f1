#pragma once

#include <cstdint>
#include <functional>

namespace http {

// Whom an accepted WebSocket connection serves.
struct WebSocketClient {
  // The only organization whose events the connection receives.
  int64_t organization_id = 0;
  // Asked before every delivery, off the I/O threads (it may query the
  // database); false closes the connection without delivering. Must stay
  // callable until the hub has shut down.
  std::function<bool()> still_allowed;
};

}  // namespace http
