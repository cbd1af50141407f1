#pragma once

#include <optional>
#include <string_view>

#include "database/executor.h"
#include "service/websocket_ticket.h"

namespace service {

// Tickets in the database, so that any instance spends a ticket any instance
// issued. Only a hash of each ticket is stored.
class DatabaseTicketStore final : public TicketStore {
 public:
  // `db` must outlive this.
  explicit DatabaseTicketStore(database::Executor& db) : db_(db) {}

  util::Status Put(const WebSocketTicket& ticket) override;
  util::Result<std::optional<WebSocketTicket>> Take(
      std::string_view ticket) override;
  // A failed purge is left to the next issue.
  void PurgeExpired(WebSocketTicket::Clock::time_point now) override;

 private:
  database::Executor& db_;
};

}  // namespace service
