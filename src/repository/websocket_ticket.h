#pragma once

// One-shot WebSocket tickets any instance issues and any instance spends.
// Rows are keyed by a hash of the ticket, so the table never holds a
// usable ticket.

#include <cstdint>
#include <optional>
#include <string>

#include "database/executor.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

struct StoredTicket {
  std::string TicketHash;
  int64_t UserID = 0;
  int64_t OrganizationID = 0;
  std::string SessionID;
  int64_t SessionExpiresAt = 0;
  util::Time ExpiresAt;
};

util::Status SaveWebSocketTicket(database::Executor& db,
                                 const StoredTicket& ticket);

// Deletes the ticket and returns it; nullopt when it is unknown or another
// caller took it first.
util::Result<std::optional<StoredTicket>> TakeWebSocketTicket(
    database::Executor& db, const std::string& ticketHash);

util::Status PurgeWebSocketTickets(database::Executor& db, util::Time before);

}  // namespace repository
