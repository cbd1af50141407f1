/*
 * Forwards a stock update's payload to the hub's broadcast under the organization's id. The hub is
 * held by reference and must outlive the publisher.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "http/websocket_hub.h"
#include "service/stock_update_publisher.h"

namespace handler {

// Stock updates go to the organization's WebSocket connections.
class HubStockUpdatePublisher final : public service::StockUpdatePublisher {
 public:
  explicit HubStockUpdatePublisher(http::WebSocketHub& hub) : hub_(hub) {}

  void Publish(int64_t organizationID, std::string payload) override {
    hub_.Broadcast(organizationID, std::move(payload));
  }

 private:
  http::WebSocketHub& hub_;
};

}  // namespace handler
