#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "repository/stock.h"
#include "service/deadlock_retry.h"
#include "service/order_lines.h"
#include "service/stock_update_event.h"
#include "util/decimal.h"
#include "util/error.h"

namespace service {

// Undoes what stored lines did to the balances, in ascending material
// order and with no lower bound: `sign` -1 takes receipts back, +1 puts
// issues back.
template <typename Line>
util::Status UndoLinesTx(repository::StockRepo& stock, database::Tx& tx,
                         const model::InventoryScope& scope,
                         const std::vector<Line>& lines, int sign) {
  std::vector<int64_t> material_ids;
  for (const Line& line : lines) material_ids.push_back(line.MaterialID);
  for (size_t position : materialSortedIndexes(material_ids)) {
    if (auto undone = stock.UpdateStockTx(
            tx, scope, lines[position].MaterialID,
            util::Decimal::FromInt(sign * lines[position].Quantity));
        !undone) {
      return undone;
    }
  }
  return {};
}

// Deletes the organization's order `id` with the ledger lines its lines are
// booked under (`referenceOf(tx)`) after undoing what its lines did to the
// balances (UndoLinesTx with `sign`), announcing the deletion with
// `action`; returns the order as it was.
// The order row is locked first, so a missing order answers before an
// unusable `scope`, which the caller resolved before the transaction (a
// read on the pool inside it could wait for a connection forever).
template <typename Orders, typename ReferenceOf>
auto RemoveOrder(database::Pool& db, Orders& orders,
                 repository::StockRepo& stock,
                 const util::Result<model::InventoryScope>& scope,
                 int64_t organizationID, int64_t id, std::string_view action,
                 ReferenceOf&& referenceOf, int sign)
    -> util::Result<typename Orders::Order> {
  return RetryOnDeadlock(
      organizationID, [&]() -> util::Result<typename Orders::Order> {
        auto tx = db.BeginTx();
        if (!tx) return util::Unexpected(tx.error());
        auto order = orders.GetByIDForUpdateTx(*tx, organizationID, id);
        if (!order) return util::Unexpected(order.error());
        if (!scope) return util::Unexpected(scope.error());
        util::Result<LedgerReference> reference = referenceOf(*tx);
        if (!reference) return util::Unexpected(reference.error());
        if (auto undone = UndoLinesTx(stock, *tx, *scope, order->Items, sign);
            !undone) {
          return util::Unexpected(undone.error());
        }
        if (auto removed = stock.DeleteLogsTx(
                *tx, organizationID, reference->OrderType, reference->OrderID);
            !removed) {
          return util::Unexpected(removed.error());
        }
        if (auto deleted = orders.DeleteTx(*tx, organizationID, id); !deleted) {
          return util::Unexpected(deleted.error());
        }
        AnnounceStockRemovalTx(*tx, organizationID, action, id);
        if (auto committed = tx->Commit(); !committed) {
          return util::Unexpected(committed.error());
        }
        return order;
      });
}

}  // namespace service
