#pragma once

#include <cstdint>
#include <string_view>

#include "database/pool.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "service/deadlock_retry.h"
#include "service/idempotency.h"
#include "service/stock_update_event.h"
#include "util/error.h"

namespace service {

// Books new records (orders, requests) in one transaction, run again when
// the database ends it to break a deadlock: claims the Idempotency-Key (if
// any), lets `book(tx, record)` store and complete a copy of `built` (and
// move the stock), then stores the answer with it and commits. The answer is
// the record as `book` left it.
template <typename Record, typename Book>
util::Result<Record> BookIdempotently(database::Pool& db,
                                      IdempotencyService& keys,
                                      int64_t organizationID,
                                      IdempotentCreation<Record>* idempotent,
                                      const Record& built, Book&& book) {
  return RetryOnDeadlock(organizationID, [&]() -> util::Result<Record> {
    Record record = built;
    auto tx = db.BeginTx();
    if (!tx) return util::Unexpected(tx.error());
    if (auto claimed = keys.ClaimTx(*tx, organizationID, idempotent);
        !claimed) {
      return util::Unexpected(claimed.error());
    }
    if (auto booked = book(*tx, record); !booked) {
      return util::Unexpected(booked.error());
    }
    if (auto answered = keys.AnswerTx(*tx, organizationID, idempotent, record);
        !answered) {
      return util::Unexpected(answered.error());
    }
    if (auto committed = tx->Commit(); !committed) {
      return util::Unexpected(committed.error());
    }
    return record;
  });
}

// One new order: BookIdempotently, the answer being the order as built and
// completed, announced with `action` by the same transaction.
template <typename Order, typename Book>
util::Result<Order> BookOrder(database::Pool& db, IdempotencyService& keys,
                              int64_t organizationID,
                              IdempotentCreation<Order>* idempotent,
                              std::string_view action, const Order& built,
                              Book&& book) {
  return BookIdempotently(db, keys, organizationID, idempotent, built,
                          [&](database::Tx& tx, Order& order) -> util::Status {
                            if (auto booked = book(tx, order); !booked)
                              return booked;
                            order.Status = model::kOrderStatusCompleted;
                            AnnounceStockUpdateTx(tx, organizationID, action,
                                                  order.ID, order);
                            return {};
                          });
}

}  // namespace service
