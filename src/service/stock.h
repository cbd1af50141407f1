#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "model/inventory.h"
#include "model/stock_query.h"
#include "repository/stock.h"
#include "repository/stock_query.h"
#include "util/decimal.h"
#include "util/error.h"

namespace service {

using StockPage = repository::StockPage;
using repository::kStockSortColumns;

struct StockLogResponsePage {
  std::vector<model::StockLogResponse> Items;
  int64_t Total = 0;
};

// "low" when the warning is enabled and the total is at or below the
// threshold, else "normal".
std::string ClassifyStock(const util::Decimal& totalOnHand,
                          const util::Decimal& warningStock,
                          bool warningEnabled);

// Plus the quantity for an "in" movement, minus it for any other.
util::Decimal signedChangeQuantity(std::string_view type, int64_t quantity);

// Stock totals, warnings, balance details and the stock logs with running
// balances that are true balances on every page.
class StockService {
 public:
  explicit StockService(database::Pool& db)
      : db_(db), repository_(db), stock_(db) {}

  util::Result<StockPage> GetAllStock(int64_t organizationID,
                                      std::string_view search,
                                      std::string_view category, int64_t limit,
                                      int64_t offset,
                                      const repository::ListOrder& order);
  // ErrNotFound when the organization has no such material.
  util::Result<model::Stock> GetByMaterialID(int64_t organizationID,
                                             int64_t materialID);
  util::Result<StockPage> GetWarningStock(int64_t organizationID, int64_t limit,
                                          int64_t offset,
                                          const repository::ListOrder& order);
  // Oldest first; a page starts from the net of the material's movements
  // logged before its first row.
  util::Result<StockLogResponsePage> GetLogsByMaterialID(int64_t organizationID,
                                                         int64_t materialID,
                                                         int64_t limit,
                                                         int64_t offset);
  // Newest first, each row with its material's balance before and after.
  util::Result<StockLogResponsePage> GetAllLogs(int64_t organizationID,
                                                int64_t limit, int64_t offset);
  // Any status; false without error when the organization has no such
  // material.
  util::Result<bool> MaterialExists(int64_t organizationID, int64_t materialID);
  util::Result<std::vector<model::InventoryBalanceDetail>>
  GetInventoryBalanceDetails(int64_t organizationID, int64_t materialID);
  util::Status UpdateWarningStock(const model::InventoryScope& scope,
                                  int64_t materialID,
                                  const util::Decimal& minimumAvailable,
                                  bool enabled);

 private:
  // `read(tx)` in one read-only snapshot transaction, as responses.
  template <typename Read>
  util::Result<StockLogResponsePage> readLedger(Read&& read);

  database::Pool& db_;
  repository::StockQueryRepo repository_;
  repository::StockRepo stock_;
};

}  // namespace service
