#pragma once

#include <cstdint>
#include <string_view>

#include "database/pool.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "repository/stock.h"
#include "service/deadlock_retry.h"
#include "util/error.h"

namespace service {

// Deletes the organization's order `id` with its "orderType" ledger lines
// after `undoStock(tx, scope, lines)` has undone what its lines did to the
// balances. The order row is locked first, so a missing order answers
// before an unusable `scope`, which the caller resolved before the
// transaction (a read on the pool inside it could wait for a connection
// forever).
template <typename Orders, typename UndoStock>
util::Status RemoveOrder(database::Pool& db, Orders& orders,
                         repository::StockRepo& stock,
                         const util::Result<model::InventoryScope>& scope,
                         int64_t organizationID, int64_t id,
                         std::string_view orderType, UndoStock&& undoStock) {
  return RetryOnDeadlock([&]() -> util::Status {
    auto tx = db.BeginTx();
    if (!tx) return util::Unexpected(tx.error());
    auto order = orders.GetByIDForUpdateTx(*tx, organizationID, id);
    if (!order) return util::Unexpected(order.error());
    if (!scope) return util::Unexpected(scope.error());
    if (auto undone = undoStock(*tx, *scope, order->Items); !undone) {
      return undone;
    }
    if (auto removed = stock.DeleteLogsTx(*tx, organizationID, orderType, id);
        !removed) {
      return removed;
    }
    if (auto deleted = orders.DeleteTx(*tx, organizationID, id); !deleted) {
      return deleted;
    }
    return tx->Commit();
  });
}

}  // namespace service
