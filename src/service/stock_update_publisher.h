#pragma once

// How committed stock changes reach live clients: each instance's tail
// publishes what it reads in the database's outbox to the organization's
// WebSocket connections. Services only see this interface.

#include <cstdint>
#include <string>

namespace service {

class StockUpdatePublisher {
 public:
  virtual ~StockUpdatePublisher() = default;
  // Queues `payload`, one complete JSON message, for the organization's
  // clients. May wait while the hub's event queue is full: never call it
  // from an I/O thread.
  virtual void Publish(int64_t organizationID, std::string payload) = 0;
};

}  // namespace service
