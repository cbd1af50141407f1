#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "model/inbound.h"
#include "model/inventory.h"
#include "model/material.h"
#include "repository/inbound.h"
#include "repository/stock.h"
#include "repository/warehouse.h"
#include "service/idempotency.h"
#include "service/material.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrInvalidWarningStock{
    "warning stock must be greater than or equal to 0"};

using InboundPage = repository::InboundRepo::Page;

// Goods received. Every stock effect of one request (balances, warning
// rules, ledger lines) happens in one transaction; everything a request is
// checked against is read before that transaction begins, so a request
// never waits for a second pool connection while it holds one.
class InboundService {
 public:
  InboundService(database::Pool& db, MaterialService& materials)
      : db_(db),
        repository_(db),
        materials_(materials),
        stock_(db),
        warehouses_(db),
        keys_(db) {}

  // The new order with its lines; the answer is the order as built, not
  // read back (zero row times, lines without material status). With
  // `idempotent` the key and the answer are stored with the order.
  util::Result<model::InboundOrder> Create(
      int64_t organizationID, const model::CreateInboundRequest& req,
      std::string_view operatorName,
      IdempotentCreation<model::InboundOrder>* idempotent = nullptr);
  // The receipt Create would build for `req`, from the lines' materials as
  // the caller read and checked them (line i's at materials[i]).
  model::InboundOrder PrepareReceipt(
      const model::CreateInboundRequest& req, std::string_view operatorName,
      const std::vector<model::Material>& materials,
      const model::InventoryScope& scope);
  // Stores prepared receipts (orders[i] made from reqs[i]) and books their
  // stock as Create does, inside the caller's transaction; balances are
  // taken in ascending material order across all of them.
  util::Status BookReceiptsTx(database::Tx& tx,
                              const model::InventoryScope& scope,
                              std::span<const model::CreateInboundRequest> reqs,
                              std::span<model::InboundOrder> orders);
  util::Result<model::InboundOrder> GetByID(int64_t organizationID, int64_t id);
  // Reverses the old lines and applies the new ones; the answer is read
  // inside the transaction before it commits, so a committed change is
  // never reported as a failure.
  util::Result<model::InboundOrder> Update(
      int64_t organizationID, int64_t id,
      const model::UpdateInboundRequest& req);
  // Reverses the lines (no lower bound) and removes the order's ledger
  // lines; the order as it was.
  util::Result<model::InboundOrder> Delete(int64_t organizationID, int64_t id);
  static constexpr std::span<const repository::SortColumn> kSortColumns =
      repository::InboundRepo::kSortColumns;
  util::Result<InboundPage> List(int64_t organizationID,
                                 std::string_view search, int64_t limit,
                                 int64_t offset,
                                 const repository::ListOrder& order);
  util::Result<std::vector<model::InboundRecord>> GetByMaterialID(
      int64_t organizationID, int64_t materialID);

 private:
  // What a received line writes besides the balance: its warning rule when
  // it sets one, and its ledger line.
  util::Status bookLineTx(database::Tx& tx, const model::InventoryScope& scope,
                          const model::InboundItemRequest& line,
                          int64_t orderID);

  database::Pool& db_;
  repository::InboundRepo repository_;
  MaterialService& materials_;
  repository::StockRepo stock_;
  repository::WarehouseRepository warehouses_;
  IdempotencyService keys_;
};

}  // namespace service
