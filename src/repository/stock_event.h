#pragma once

// The stock-event outbox: every instance appends the events of the changes
// it commits and tails the table to send every instance's events to its own
// WebSocket clients.

#include <cstdint>
#include <string>
#include <vector>

#include "database/executor.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

struct StockEvent {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string Payload;
};

util::Status AppendStockEvent(database::Executor& db, int64_t organizationID,
                              const std::string& payload, util::Time now);

// Events with ids above `afterID`, in id order.
util::Result<std::vector<StockEvent>> StockEventsAfter(database::Executor& db,
                                                       int64_t afterID);

// The highest event id, 0 for none.
util::Result<int64_t> LastStockEventID(database::Executor& db);

util::Status PruneStockEvents(database::Executor& db, util::Time before);

}  // namespace repository
