#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "util/decimal.h"
#include "util/error.h"

namespace repository {

// A guarded deduction found too little on hand, or no balance row.
inline constexpr util::ErrorKind ErrInsufficientStock{"库存不足"};
// A balance would leave what its column holds (DECIMAL(20,6)).
inline constexpr util::ErrorKind ErrBalanceOutOfRange{
    "balance must not be greater than 99999999999999"};

struct StockDelta {
  int64_t MaterialID = 0;
  util::Decimal Delta;
};

struct WarningThreshold {
  int64_t MaterialID = 0;
  util::Decimal MinimumAvailable;
  bool Enabled = true;
};

// The balances and the ledger. Routines ending in Tx run in the caller's
// transaction and neither commit nor roll back; each balance routine locks
// the row it touches until that transaction ends.
class StockRepo {
 public:
  explicit StockRepo(database::Pool& db) : db_(db) {}

  // An unlocked read for early, advisory checks; 0 without a balance row.
  util::Result<util::Decimal> GetStock(const model::InventoryScope& scope,
                                       int64_t materialID);
  // Locks the balance row; 0 without a row.
  util::Result<util::Decimal> GetStockForUpdateTx(
      database::Tx& tx, const model::InventoryScope& scope, int64_t materialID);
  // Adds `delta` of either sign with no lower bound, creating the row when
  // missing; ErrBalanceOutOfRange beyond what the column holds.
  util::Status UpdateStockTx(database::Tx& tx,
                             const model::InventoryScope& scope,
                             int64_t materialID, const util::Decimal& delta);
  // UpdateStockTx for many rows, a few hundred a statement; the rows are
  // locked in the order given, which the caller chooses.
  util::Status UpdateStocksTx(database::Tx& tx,
                              const model::InventoryScope& scope,
                              const std::vector<StockDelta>& deltas);
  // Takes `quantity` only when that much is on hand, in one statement on
  // the locked row; ErrInsufficientStock otherwise.
  util::Status DeductStockTx(database::Tx& tx,
                             const model::InventoryScope& scope,
                             int64_t materialID, const util::Decimal& quantity);
  // Stores the new row's id into log.ID. Logs are only ever added and
  // removed through these two, which keep the ledger's tallies (see
  // LedgerTally) with the transaction.
  util::Status CreateLogTx(database::Tx& tx, model::StockLog& log);
  util::Status DeleteLogsTx(database::Tx& tx, int64_t organizationID,
                            std::string_view orderType, int64_t orderID);
  // The low-stock thresholds of materials in their order, inside the
  // caller's transaction: of two for the same material the later wins.
  util::Status UpdateWarningStocksTx(
      database::Tx& tx, const model::InventoryScope& scope,
      const std::vector<WarningThreshold>& thresholds);
  util::Status UpdateWarningStock(const model::InventoryScope& scope,
                                  int64_t materialID,
                                  const util::Decimal& minimumAvailable,
                                  bool enabled);

 private:
  database::Pool& db_;
};

}  // namespace repository
