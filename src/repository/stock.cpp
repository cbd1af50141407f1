/*
 * Keeps stock balances, the stock log and the warning rules. Balance changes are also passed to
 * the transaction's CategoryStockTally and log changes to its LedgerTally, so code that writes
 * those tables has to tell the tallies too. UpdateStockTx and UpdateWarningStock wrap a single
 * item in a list and share the multi-row path. Methods that take a Tx leave the commit to the
 * caller.
 */
#include "repository/stock.h"

#include <string>

#include "database/errors.h"
#include "database/row.h"
#include "database/row_insert.h"
#include "repository/category_stock_tally.h"
#include "repository/ledger_tally.h"

namespace repository {
namespace {

// Binds organization, warehouse, location and material in this order. A statement with a ? of its
// own before or after this text must place that value accordingly.
constexpr char kScopeMaterial[] =
    " WHERE organization_id = ? AND warehouse_id = ? AND location_id = ? AND "
    "material_id = ?";

// Takes the query's Result directly and passes its error on, which lets GetStockForUpdateTx
// recognise the no-rows case.
util::Result<util::Decimal> ScanDecimal(util::Result<database::Row> row) {
  if (!row) return util::Unexpected(row.error());
  util::Decimal value;
  if (auto scanned = row->Scan(value); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return value;
}

// The database's number for a value its column cannot hold.
constexpr unsigned kOutOfRangeValue = 1264;

// Rows one multi-row statement writes.
constexpr size_t kRowsPerStatement = 500;

constexpr char kUpsertBalance[] =
    "INSERT INTO inventory_balances (organization_id, warehouse_id, "
    "location_id, material_id, on_hand) VALUES ";
// VALUES(on_hand) is the delta in the row being inserted: a stored 10 with a delta of -3 becomes
// 7. Without a stored row the delta itself becomes the balance.
constexpr char kAddToBalance[] =
    " ON DUPLICATE KEY UPDATE on_hand = on_hand + VALUES(on_hand), version = "
    "version + 1";

// The location is not part of a rule.
util::Status upsertStockWarningRules(
    database::Executor& executor, const model::InventoryScope& scope,
    const std::vector<WarningThreshold>& thresholds) {
  // Each row supplies five values in the order of the column list. A stored rule is overwritten
  // with the new minimum and flag, unlike a balance, which is added to.
  return database::InsertRows(
      executor,
      "INSERT INTO stock_warning_rules (organization_id, warehouse_id, "
      "material_id, minimum_available, enabled) VALUES ",
      5, thresholds.size(), kRowsPerStatement,
      [&](size_t i, std::vector<database::Param>& params) {
        const WarningThreshold& t = thresholds[i];
        params.insert(params.end(),
                      {scope.OrganizationID, scope.WarehouseID, t.MaterialID,
                       t.MinimumAvailable, t.Enabled});
      },
      " ON DUPLICATE KEY UPDATE minimum_available = "
      "VALUES(minimum_available), enabled = VALUES(enabled)");
}

// The balance tallies run before the ledger's, whichever the transaction
// wrote first, so that writers lock the tally tables in one order.
LedgerTally& LedgerTallyOf(database::Tx& tx) {
  // The returned tally is not needed; the call matters for coming before the ledger's.
  tx.Deferred<CategoryStockTally>();
  return tx.Deferred<LedgerTally>();
}

}  // namespace

// SUM over no rows is NULL, which COALESCE makes 0, so a material without a balance reads as zero.
// Nothing is locked, so the amount may have changed by the time the caller acts on it.
util::Result<util::Decimal> StockRepo::GetStock(
    const model::InventoryScope& scope, int64_t materialID) {
  static const std::string sql =
      std::string("SELECT COALESCE(SUM(on_hand), 0) FROM inventory_balances") +
      kScopeMaterial;
  return ScanDecimal(db_.QueryRow(sql, scope.OrganizationID, scope.WarehouseID,
                                  scope.LocationID, materialID));
}

// Selects the column without SUM, so a missing balance is a no-rows error, turned into zero below.
// An existing row stays locked until the transaction ends, so the amount holds for the caller's
// next steps.
util::Result<util::Decimal> StockRepo::GetStockForUpdateTx(
    database::Tx& tx, const model::InventoryScope& scope, int64_t materialID) {
  static const std::string sql =
      std::string("SELECT on_hand FROM inventory_balances") + kScopeMaterial +
      " FOR UPDATE";
  auto on_hand =
      ScanDecimal(tx.QueryRow(sql, scope.OrganizationID, scope.WarehouseID,
                              scope.LocationID, materialID));
  if (!on_hand && on_hand.error().Is(database::ErrNoRows)) {
    return util::Decimal();
  }
  return on_hand;
}

util::Status StockRepo::UpdateStockTx(database::Tx& tx,
                                      const model::InventoryScope& scope,
                                      int64_t materialID,
                                      const util::Decimal& delta) {
  return UpdateStocksTx(tx, scope,
                        {{.MaterialID = materialID, .Delta = delta}});
}

// Adds each delta, negative ones included, without comparing it with the stored amount;
// DeductStockTx is the method that does.
util::Status StockRepo::UpdateStocksTx(database::Tx& tx,
                                       const model::InventoryScope& scope,
                                       const std::vector<StockDelta>& deltas) {
  // The tally hears of the deltas before the balances are written, so a caller must not commit
  // after an error from this method.
  CategoryStockTally& tally = tx.Deferred<CategoryStockTally>();
  for (const StockDelta& delta : deltas) {
    tally.Changed(scope.OrganizationID, delta.MaterialID, delta.Delta);
  }
  // 1200 deltas go out as statements of 500, 500 and 200 rows.
  auto added = database::InsertRows(
      tx, kUpsertBalance, 5, deltas.size(), kRowsPerStatement,
      [&](size_t i, std::vector<database::Param>& params) {
        params.insert(params.end(), {scope.OrganizationID, scope.WarehouseID,
                                     scope.LocationID, deltas[i].MaterialID,
                                     deltas[i].Delta});
      },
      kAddToBalance);
  // A balance beyond the column's range gets its own error kind; other errors, and success, are
  // returned as they came.
  if (!added && added.error().code() == kOutOfRangeValue) {
    return util::Unexpected(util::Error(ErrBalanceOutOfRange));
  }
  return added;
}

// Tests and subtracts in a single UPDATE, so no other writer can change the balance in between.
// With 5 on hand, deducting 5 leaves 0, while deducting 6 matches no row.
util::Status StockRepo::DeductStockTx(database::Tx& tx,
                                      const model::InventoryScope& scope,
                                      int64_t materialID,
                                      const util::Decimal& quantity) {
  static const std::string sql =
      std::string(
          "UPDATE inventory_balances SET on_hand = on_hand - ?, version = "
          "version + 1") +
      kScopeMaterial + " AND on_hand >= ?";
  auto result = tx.Exec(sql, quantity, scope.OrganizationID, scope.WarehouseID,
                        scope.LocationID, materialID, quantity);
  if (!result) return util::Unexpected(result.error());
  // A balance that is too low and a missing balance row both end here. Raising version changes
  // each matched row, so even a quantity of 0 counts as affected when the row exists.
  if (result->affected_rows == 0) {
    return util::Unexpected(util::Error(ErrInsufficientStock));
  }
  // The tally takes signed changes, hence the minus, and is told after the update has succeeded.
  tx.Deferred<CategoryStockTally>().Changed(scope.OrganizationID, materialID,
                                            -quantity);
  return {};
}

util::Status StockRepo::CreateLogTx(database::Tx& tx, model::StockLog& log) {
  auto result = tx.Exec(
      "INSERT INTO stock_logs (organization_id, warehouse_id, location_id, "
      "material_id, type, quantity, related_order_type, related_order_id) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      log.OrganizationID, log.WarehouseID, log.LocationID, log.MaterialID,
      log.Type, log.Quantity, log.RelatedOrderType, log.RelatedOrderID);
  if (!result) return util::Unexpected(result.error());
  // Set before the tally receives the entry, so that it sees the stored id.
  log.ID = result->last_insert_id;
  LedgerTallyOf(tx).Added(log);
  return {};
}

// Reads the order's entries before deleting them, because the tally needs the contents of each one
// it takes back. An order without entries succeeds and changes nothing.
util::Status StockRepo::DeleteLogsTx(database::Tx& tx, int64_t organizationID,
                                     std::string_view orderType,
                                     int64_t orderID) {
  // Shared by the SELECT and the DELETE so that both select by the same conditions; FOR UPDATE
  // keeps the rows read from changing before they are deleted.
  constexpr char kOrderLogs[] =
      " FROM stock_logs WHERE organization_id = ? AND related_order_type = ? "
      "AND related_order_id = ?";
  static const std::string select =
      std::string("SELECT id, material_id, type, quantity, created_at") +
      kOrderLogs + " FOR UPDATE";
  auto rows = tx.Query(select, organizationID, orderType, orderID);
  if (!rows) return util::Unexpected(rows.error());
  LedgerTally& tally = LedgerTallyOf(tx);
  for (const database::Row& row : *rows) {
    // Carries just the organization and the selected columns. A tally that comes to need another
    // field needs it added to both the SELECT and the Scan.
    model::StockLog log;
    log.OrganizationID = organizationID;
    if (auto scanned = row.Scan(log.ID, log.MaterialID, log.Type, log.Quantity,
                                log.CreatedAt);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    tally.Removed(log);
  }
  static const std::string remove = std::string("DELETE") + kOrderLogs;
  auto result = tx.Exec(remove, organizationID, orderType, orderID);
  if (!result) return util::Unexpected(result.error());
  return {};
}

// Uses the caller's transaction, so rules spread over several statements are kept or dropped
// together.
util::Status StockRepo::UpdateWarningStocksTx(
    database::Tx& tx, const model::InventoryScope& scope,
    const std::vector<WarningThreshold>& thresholds) {
  return upsertStockWarningRules(tx, scope, thresholds);
}

// Runs on the pool without a transaction, which is enough because a single rule is a single
// statement.
util::Status StockRepo::UpdateWarningStock(
    const model::InventoryScope& scope, int64_t materialID,
    const util::Decimal& minimumAvailable, bool enabled) {
  return upsertStockWarningRules(db_, scope,
                                 {{.MaterialID = materialID,
                                   .MinimumAvailable = minimumAvailable,
                                   .Enabled = enabled}});
}

}  // namespace repository
