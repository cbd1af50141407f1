#pragma once

// The stock-event outbox: every transaction that changes stock writes the
// events announcing it, and every instance tails the table to send every
// instance's events to its own WebSocket clients.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/deferred_work.h"
#include "database/executor.h"
#include "database/tx.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

struct StockEvent {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string Payload;
};

// The events of one transaction, written as its last statement before
// COMMIT (see database::DeferredWork): a row exists if and only if the change
// it announces committed, and its id comes after those of every change that
// held the balance rows before it.
class StockEventOutbox final : public database::DeferredWork {
 public:
  // `payload` is one complete JSON message for the organization's clients.
  void Add(int64_t organizationID, std::string payload);

  util::Status Run(database::Tx& tx) override;

 private:
  std::vector<StockEvent> events_;
};

// Events with ids above `afterID`, in id order; only those above
// `payloadAbove` carry their payload, the others an empty one.
util::Result<std::vector<StockEvent>> StockEventsAfter(database::Executor& db,
                                                       int64_t afterID,
                                                       int64_t payloadAbove);

// The events with these ids that still exist, in id order.
util::Result<std::vector<StockEvent>> StockEventsByID(
    database::Executor& db, std::span<const int64_t> ids);

// The highest event id, 0 for none.
util::Result<int64_t> LastStockEventID(database::Executor& db);

util::Status PruneStockEvents(database::Executor& db, util::Time before);

}  // namespace repository
