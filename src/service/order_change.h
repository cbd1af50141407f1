#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "database/tx.h"
#include "repository/stock.h"
#include "service/deadlock_retry.h"
#include "service/order_lines.h"
#include "service/stock_update_event.h"
#include "util/error.h"

namespace service {

// Replaces the lines of the organization's order `id` by the request's, in
// one transaction run again when the database ends it to break a deadlock:
// locks the order, removes the ledger lines its lines are booked under
// (`referenceOf(tx)`), rewrites the order, then per material in ascending
// id calls `putBack(tx, materialID, oldQuantity)` for what the old lines
// held and `apply(tx, line, reference)` for each new line in request order.
// The answer is the order read inside the transaction before it commits,
// so a committed change is never reported as a failure; the transaction
// announces it with `action`.
template <typename Orders, typename Request, typename ReferenceOf,
          typename PutBack, typename Apply>
auto ChangeOrder(database::Pool& db, Orders& orders,
                 repository::StockRepo& stock, int64_t organizationID,
                 int64_t id, std::string_view action, const Request& req,
                 ReferenceOf&& referenceOf, PutBack&& putBack, Apply&& apply)
    -> util::Result<typename Orders::Order> {
  std::vector<int64_t> new_materials;
  for (const auto& line : *req.Items) new_materials.push_back(line.MaterialID);

  return RetryOnDeadlock(
      organizationID, [&]() -> util::Result<typename Orders::Order> {
        auto tx = db.BeginTx();
        if (!tx) return util::Unexpected(tx.error());
        auto old = orders.GetByIDForUpdateTx(*tx, organizationID, id);
        if (!old) return util::Unexpected(old.error());
        util::Result<LedgerReference> reference = referenceOf(*tx);
        if (!reference) return util::Unexpected(reference.error());
        if (auto removed = stock.DeleteLogsTx(
                *tx, organizationID, reference->OrderType, reference->OrderID);
            !removed) {
          return util::Unexpected(removed.error());
        }
        if (auto updated = orders.UpdateTx(*tx, organizationID, id, req);
            !updated) {
          return util::Unexpected(updated.error());
        }

        std::vector<MaterialQuantity> old_lines;
        for (const auto& item : old->Items) {
          old_lines.push_back({item.MaterialID, item.Quantity});
        }
        for (const MaterialChange& change :
             PlanMaterialChanges(old_lines, new_materials)) {
          if (change.OldQuantity > 0) {
            if (auto put = putBack(*tx, change.MaterialID, change.OldQuantity);
                !put) {
              return util::Unexpected(put.error());
            }
          }
          for (size_t position : change.NewLines) {
            if (auto applied = apply(*tx, (*req.Items)[position], *reference);
                !applied) {
              return util::Unexpected(applied.error());
            }
          }
        }

        auto changed = orders.GetByIDTx(*tx, organizationID, id);
        if (!changed) return util::Unexpected(changed.error());
        AnnounceStockUpdateTx(*tx, organizationID, action, id, *changed);
        if (auto committed = tx->Commit(); !committed) {
          return util::Unexpected(committed.error());
        }
        return changed;
      });
}

}  // namespace service
