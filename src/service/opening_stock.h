#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "model/inbound.h"
#include "model/inventory.h"
#include "model/material.h"
#include "model/opening_stock.h"
#include "repository/material_import.h"
#include "repository/warehouse.h"
#include "service/idempotency.h"
#include "service/inbound.h"
#include "util/error.h"

namespace service {

// A checked sheet: its verdict and, when every row passed, the receipts it
// becomes.
struct OpeningStockPlan {
  model::OpeningStockResult verdict;
  model::InventoryScope scope;
  std::vector<model::CreateInboundRequest> receipts;
  std::vector<std::vector<model::Material>> materials;  // of each line
};

// An organization's stock on the day it starts, from a spreadsheet of
// material codes and quantities: receipts like any other, remarked as an
// opening balance.
class OpeningStockService {
 public:
  OpeningStockService(database::Pool& db, InboundService& inbound)
      : db_(db), lookups_(db), inbound_(inbound), warehouses_(db), keys_(db) {}

  // Checks every row (an active material of the organization, a whole
  // quantity, a threshold that is not negative) and plans the rows, in
  // order, as receipts of at most model::kMaxOrderLines lines each.
  // Refused rows are in the verdict, not an error; an unusable warehouse
  // is ErrInventoryScopeUnavailable.
  util::Result<OpeningStockPlan> Plan(
      int64_t organizationID, const std::vector<model::OpeningStockRow>& rows,
      bool dryRun);
  // Books a plan whose rows all passed, every receipt in one transaction
  // with the Idempotency-Key of `idempotent`. The verdict names the
  // receipts; `Booked` holds them with their lines.
  util::Result<model::OpeningStockResult> Book(
      int64_t organizationID, const OpeningStockPlan& plan,
      std::string_view operatorName,
      IdempotentCreation<model::OpeningStockResult>* idempotent);

 private:
  database::Pool& db_;
  repository::MaterialImportRepo lookups_;
  InboundService& inbound_;
  repository::WarehouseRepository warehouses_;
  IdempotencyService keys_;
};

}  // namespace service
