#pragma once

#include <cstdint>

#include "database/pool.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "service/deadlock_retry.h"
#include "service/idempotency.h"
#include "util/error.h"

namespace service {

// Books a new order in one transaction, run again when the database ends it
// to break a deadlock: claims the Idempotency-Key (if any), lets
// `book(tx, order)` store a copy of `built` and move the stock, then stores
// the answer with it and commits. The answer is the order as built.
template <typename Order, typename Book>
util::Result<Order> BookOrder(database::Pool& db, IdempotencyService& keys,
                              int64_t organizationID,
                              IdempotentCreation<Order>* idempotent,
                              const Order& built, Book&& book) {
  return RetryOnDeadlock(organizationID, [&]() -> util::Result<Order> {
    Order order = built;
    auto tx = db.BeginTx();
    if (!tx) return util::Unexpected(tx.error());
    if (auto claimed = keys.ClaimTx(*tx, organizationID, idempotent);
        !claimed) {
      return util::Unexpected(claimed.error());
    }
    if (auto booked = book(*tx, order); !booked) {
      return util::Unexpected(booked.error());
    }
    order.Status = model::kOrderStatusCompleted;
    if (auto answered = keys.AnswerTx(*tx, organizationID, idempotent, order);
        !answered) {
      return util::Unexpected(answered.error());
    }
    if (auto committed = tx->Commit(); !committed) {
      return util::Unexpected(committed.error());
    }
    return order;
  });
}

}  // namespace service
