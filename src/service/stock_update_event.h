#pragma once

// The stock-update event every committed stock change announces, written
// to the outbox by the transaction that makes the change:
//
//   AnnounceStockUpdateTx(tx, organizationID, model::kOrderTypeInbound,
//                         order.ID, order);
//   tx.Commit();  // the event exists if and only if this commits

#include <cstdint>
#include <string>
#include <string_view>

#include "database/tx.h"
#include "json/raw_message.h"
#include "json/writer.h"
#include "model/websocket.h"
#include "repository/stock_event.h"

namespace service {

// A created or changed order (an approval's issue included); `data` is the
// order as the API answers it.
template <typename T>
std::string StockUpdatePayload(int64_t organizationID, std::string_view action,
                               int64_t orderID, const T& data) {
  return json::Encode(model::StockUpdateEvent{.Type = "stock_update",
                                              .Action = std::string(action),
                                              .OrganizationID = organizationID,
                                              .OrderID = orderID,
                                              .Data = {json::Encode(data)}});
}

// A deleted order: the event carries no data.
inline std::string StockRemovalPayload(int64_t organizationID,
                                       std::string_view action,
                                       int64_t orderID) {
  return json::Encode(model::StockUpdateEvent{.Type = "stock_update",
                                              .Action = std::string(action),
                                              .OrganizationID = organizationID,
                                              .OrderID = orderID,
                                              .Data = {}});
}

template <typename T>
void AnnounceStockUpdateTx(database::Tx& tx, int64_t organizationID,
                           std::string_view action, int64_t orderID,
                           const T& data) {
  tx.Deferred<repository::StockEventOutbox>().Add(
      organizationID,
      StockUpdatePayload(organizationID, action, orderID, data));
}

inline void AnnounceStockRemovalTx(database::Tx& tx, int64_t organizationID,
                                   std::string_view action, int64_t orderID) {
  tx.Deferred<repository::StockEventOutbox>().Add(
      organizationID, StockRemovalPayload(organizationID, action, orderID));
}

}  // namespace service
