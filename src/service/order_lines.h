#pragma once

// What inbound and outbound orders share: the checks of a line's material,
// the lock order of balance rows and the plan of a change.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "database/tx.h"
#include "model/inventory.h"
#include "model/material.h"
#include "repository/stock.h"
#include "service/material.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrMaterialNotFound{"material not found"};
inline constexpr util::ErrorKind ErrMaterialObsolete{"material is obsolete"};
// A receipt or a return would raise a balance beyond what it can hold.
inline constexpr const util::ErrorKind& ErrBalanceOutOfRange =
    repository::ErrBalanceOutOfRange;

enum class LineMaterialCheck {
  // ErrMaterialNotFound when not in the organization, then
  // ErrMaterialObsolete when not active.
  kExistsThenActive,
  // ErrMaterialObsolete for both.
  kActiveOnly,
};

// A line's whole-number quantity as the balances count it.
inline util::Decimal Units(int64_t quantity) {
  return util::Decimal::FromInt(quantity);
}

// The line's material, read once before any transaction begins.
util::Result<model::Material> CheckLineMaterial(MaterialService& materials,
                                                int64_t organizationID,
                                                int64_t materialID,
                                                LineMaterialCheck check);

// Positions 0..n-1 stably sorted by ascending material id: the order in
// which several balance rows are locked, so that concurrent requests wait
// for each other instead of deadlocking.
std::vector<size_t> materialSortedIndexes(
    const std::vector<int64_t>& materialIDs);

struct MaterialQuantity {
  int64_t MaterialID = 0;
  int64_t Quantity = 0;
};

// One material touched by a change of an order.
struct MaterialChange {
  int64_t MaterialID = 0;
  int64_t OldQuantity = 0;       // the sum of the order's old lines
  std::vector<size_t> NewLines;  // positions in the request, in order
};

// What an order's lines are booked under in the ledger: the order itself,
// or for goods an approval issued, the approved request.
struct LedgerReference {
  std::string_view OrderType;
  int64_t OrderID = 0;
};

// One ledger line of an order's line.
util::Status LogMovementTx(repository::StockRepo& stock, database::Tx& tx,
                           const model::InventoryScope& scope,
                           int64_t materialID, std::string_view type,
                           int64_t quantity, std::string_view orderType,
                           int64_t orderID);

// Every material of the old lines or the new ones, ascending by id.
std::vector<MaterialChange> PlanMaterialChanges(
    const std::vector<MaterialQuantity>& oldLines,
    const std::vector<int64_t>& newMaterials);

}  // namespace service
