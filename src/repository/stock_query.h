#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/pool.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "model/stock_query.h"
#include "util/decimal.h"
#include "util/error.h"

namespace repository {

struct StockPage {
  std::vector<model::Stock> Items;
  int64_t Total = 0;
};

struct StockLogPage {
  std::vector<model::StockLogEntry> Items;
  int64_t Total = 0;
};

// The read side of the stock tables, on the pool, every statement filtered
// by the organization; and the one write it needs, the warning threshold.
// StockStatus is left empty for the service to fill.
class StockQueryRepo {
 public:
  explicit StockQueryRepo(database::Pool& db) : db_(db) {}

  // Materials that are not obsolete and have a balance row, by ascending id.
  // A non-empty `search` matches code or name with LIKE (its own % and _
  // act as wildcards); a non-empty `category` is the code of the parent of
  // the material's category.
  util::Result<StockPage> GetAllStock(int64_t organizationID,
                                      std::string_view search,
                                      std::string_view category, int64_t limit,
                                      int64_t offset);
  // Any status, with or without balance rows; database::ErrNoRows when the
  // organization has no such material.
  util::Result<model::Stock> GetByMaterialID(int64_t organizationID,
                                             int64_t materialID);
  // Like GetAllStock without filters, keeping only materials with an
  // enabled warning whose total is at or below the threshold.
  util::Result<StockPage> GetWarningStock(int64_t organizationID, int64_t limit,
                                          int64_t offset);
  // How many materials GetWarningStock lists.
  util::Result<int64_t> CountWarningStock(int64_t organizationID);

  // The ledger reads run in the caller's transaction, so that a page and
  // the sums behind its running balances see one moment (see
  // database::Pool::BeginSnapshotTx).

  // One material's logs, oldest first, each with the net of the material's
  // movements up to and including it as RunningBalance.
  util::Result<StockLogPage> GetLogsByMaterialIDTx(database::Tx& tx,
                                                   int64_t organizationID,
                                                   int64_t materialID,
                                                   int64_t limit,
                                                   int64_t offset);
  // The organization's logs, newest first, each with the true balance of
  // its material after the movement.
  util::Result<StockLogPage> GetAllLogsWithBalanceTx(database::Tx& tx,
                                                     int64_t organizationID,
                                                     int64_t limit,
                                                     int64_t offset);

  // The material's balance rows with the names of their organization,
  // warehouse and location, by row id; rows whose warehouse or location is
  // gone are left out.
  util::Result<std::vector<model::InventoryBalanceDetail>>
  GetInventoryBalanceDetails(int64_t organizationID, int64_t materialID);

 private:
  // Per material of `materialIDs`: today's total on hand minus the net of
  // its movements logged from log `fromLogID` on, i.e. its balance just
  // before that log.
  util::Result<std::unordered_map<int64_t, util::Decimal>> balancesBeforeTx(
      database::Tx& tx, int64_t organizationID,
      const std::vector<int64_t>& materialIDs, int64_t fromLogID);

  database::Pool& db_;
};

}  // namespace repository
