#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "model/outbound.h"
#include "repository/outbound.h"
#include "repository/stock.h"
#include "repository/warehouse.h"
#include "service/idempotency.h"
#include "service/material.h"
#include "service/order_lines.h"
#include "util/error.h"

namespace service {

using OutboundPage = repository::OutboundRepo::Page;

// Goods issued. Stock is checked before the transaction (advisory) and
// enforced inside it by the guarded deduction, which never takes a balance
// below zero; balance rows are taken in ascending material id. As with
// receipts, everything is read before the transaction or on its own
// connection.
class OutboundService {
 public:
  OutboundService(database::Pool& db, MaterialService& materials)
      : db_(db),
        repository_(db),
        materials_(materials),
        stock_(db),
        warehouses_(db),
        keys_(db) {}

  // The new order with its lines, as built (zero row times, lines without
  // material status). ErrInsufficientStock when a balance does not suffice.
  // With `idempotent` the key and the answer are stored with the order.
  util::Result<model::OutboundOrder> Create(
      int64_t organizationID, const model::CreateOutboundRequest& req,
      std::string_view operatorName,
      IdempotentCreation<model::OutboundOrder>* idempotent = nullptr);
  util::Result<model::OutboundOrder> GetByID(int64_t organizationID,
                                             int64_t id);
  // Puts the old lines back and issues the new ones, per material; the
  // answer is read inside the transaction before it commits. The new lines
  // are booked where the old ones were: under the approved request for an
  // order an approval made.
  util::Result<model::OutboundOrder> Update(int64_t organizationID, int64_t id,
                                            model::UpdateOutboundRequest req,
                                            std::string_view operatorName);
  // Puts the lines back and removes the ledger lines they were booked
  // under; the order as it was.
  util::Result<model::OutboundOrder> Delete(int64_t organizationID, int64_t id);
  static constexpr std::span<const repository::SortColumn> kSortColumns =
      repository::OutboundRepo::kSortColumns;
  util::Result<OutboundPage> List(int64_t organizationID,
                                  std::string_view search, int64_t limit,
                                  int64_t offset,
                                  const repository::ListOrder& order);
  util::Result<std::vector<model::OutboundRecord>> GetByMaterialID(
      int64_t organizationID, int64_t materialID);

 private:
  // The guarded deduction, its refusal as the service's error.
  util::Status deductTx(database::Tx& tx, const model::InventoryScope& scope,
                        int64_t materialID, int64_t quantity);
  // The request's ledger lines for an order an approval made, else the
  // order's own.
  util::Result<LedgerReference> ledgerReferenceTx(database::Tx& tx,
                                                  int64_t organizationID,
                                                  int64_t id);

  database::Pool& db_;
  repository::OutboundRepo repository_;
  MaterialService& materials_;
  repository::StockRepo stock_;
  repository::WarehouseRepository warehouses_;
  IdempotencyService keys_;
};

}  // namespace service
