#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <string>

#include "json/raw_message.h"
#include "json/record.h"

namespace model {

// The answer to a ticket request; expires_at is in Unix seconds.
struct WebSocketTicketResponse {
  std::string Ticket;
  int64_t ExpiresAt = 0;
};
BOOST_DESCRIBE_STRUCT(WebSocketTicketResponse, (), (Ticket, ExpiresAt))

// The one message WebSocket clients receive: a committed change to the
// stock of their organization, with the order as the API returns it.
struct StockUpdateEvent {
  std::string Type;
  std::string Action;  // "inbound" or "outbound"
  int64_t OrganizationID = 0;
  int64_t OrderID = 0;
  json::RawMessage Data;
};
BOOST_DESCRIBE_STRUCT(StockUpdateEvent, (),
                      (Type, Action, OrganizationID, OrderID, Data))
constexpr auto JsonRecord(const StockUpdateEvent*) {
  return json::Record("StockUpdateEvent", {{"Data", R"(json:",omitempty")"}});
}

}  // namespace model
