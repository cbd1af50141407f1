#pragma once

// How committed stock changes reach live clients. The handlers publish to
// the database's outbox; each instance's tail publishes what it reads there
// to the organization's WebSocket connections. Services only see this
// interface.
//
//   tx.Commit();  // never announce a change that rolled back
//   BroadcastStockUpdate(publisher_, organizationID, "inbound", order.ID,
//                        order);

#include <cstdint>
#include <string>
#include <string_view>

#include "json/raw_message.h"
#include "json/writer.h"
#include "model/websocket.h"

namespace service {

class StockUpdatePublisher {
 public:
  virtual ~StockUpdatePublisher() = default;
  // Queues `payload`, one complete JSON message, for the organization's
  // clients. May wait (for the database, or while the hub's event queue is
  // full): never call it from an I/O thread.
  virtual void Publish(int64_t organizationID, std::string payload) = 0;
};

// Announces a created or changed order (an approval's issue included);
// `data` is the order as the API answers it. The caller does not learn who
// received it.
template <typename T>
void BroadcastStockUpdate(StockUpdatePublisher& publisher,
                          int64_t organizationID, std::string_view action,
                          int64_t orderID, const T& data) {
  model::StockUpdateEvent event{.Type = "stock_update",
                                .Action = std::string(action),
                                .OrganizationID = organizationID,
                                .OrderID = orderID,
                                .Data = {json::Encode(data)}};
  publisher.Publish(organizationID, json::Encode(event));
}

// Announces a deleted order: the event carries no data.
inline void BroadcastStockRemoval(StockUpdatePublisher& publisher,
                                  int64_t organizationID,
                                  std::string_view action, int64_t orderID) {
  model::StockUpdateEvent event{.Type = "stock_update",
                                .Action = std::string(action),
                                .OrganizationID = organizationID,
                                .OrderID = orderID,
                                .Data = {}};
  publisher.Publish(organizationID, json::Encode(event));
}

}  // namespace service
