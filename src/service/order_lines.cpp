/*
 * Supplies the steps that order services combine before and inside their transactions. A line's
 * material is vetted on a plain read beforehand; the sorted positions and the change plan then fix
 * the ascending material order in which balances are touched, and the ledger line is written on
 * the caller's transaction. No function here begins or commits a transaction, so the caller must
 * leave without committing when one of them fails.
 */
#include "service/order_lines.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <utility>

namespace service {

util::Result<model::Material> CheckLineMaterial(MaterialService& materials,
                                                int64_t organizationID,
                                                int64_t materialID,
                                                LineMaterialCheck check) {
  auto material = materials.GetByID(organizationID, materialID);
  if (!material) {
    // Only a missing row becomes a verdict on the line; other database errors pass through
    // unchanged, so an outage is not reported as a bad material.
    if (!material.error().Is(ErrNoRows)) {
      return util::Unexpected(material.error());
    }
    return util::Unexpected(util::Error(
        check == LineMaterialCheck::kExistsThenActive ? ErrMaterialNotFound
                                                      : ErrMaterialObsolete));
  }
  if (material->Status != "active") {
    return util::Unexpected(util::Error(ErrMaterialObsolete));
  }
  return material;
}

std::vector<size_t> materialSortedIndexes(
    const std::vector<int64_t>& materialIDs) {
  std::vector<size_t> positions(materialIDs.size());
  std::iota(positions.begin(), positions.end(), size_t{0});
  // Sorting positions instead of ids keeps the way back to each line: ids {7, 3, 7} give {1, 0,
  // 2}, with the two lines of 7 still in request order.
  std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
    return materialIDs[a] < materialIDs[b];
  });
  return positions;
}

util::Status LogMovementTx(repository::StockRepo& stock, database::Tx& tx,
                           const model::InventoryScope& scope,
                           int64_t materialID, std::string_view type,
                           int64_t quantity, std::string_view orderType,
                           int64_t orderID) {
  model::StockLog log;
  log.OrganizationID = scope.OrganizationID;
  log.WarehouseID = scope.WarehouseID;
  log.LocationID = scope.LocationID;
  log.MaterialID = materialID;
  log.Type = std::string(type);
  log.Quantity = quantity;
  log.RelatedOrderType = std::string(orderType);
  log.RelatedOrderID = orderID;
  return stock.CreateLogTx(tx, log);
}

std::vector<MaterialChange> PlanMaterialChanges(
    const std::vector<MaterialQuantity>& oldLines,
    const std::vector<int64_t>& newMaterials) {
  std::map<int64_t, MaterialChange> changes;
  for (const MaterialQuantity& line : oldLines) {
    // The first access creates an entry with quantity 0, so repeated lines add up: 2 and 3 of one
    // material leave OldQuantity 5.
    MaterialChange& change = changes[line.MaterialID];
    change.MaterialID = line.MaterialID;
    change.OldQuantity += line.Quantity;
  }
  for (size_t i = 0; i < newMaterials.size(); ++i) {
    // A material found only here keeps OldQuantity 0, and one found only in the old lines keeps
    // NewLines empty.
    MaterialChange& change = changes[newMaterials[i]];
    change.MaterialID = newMaterials[i];
    change.NewLines.push_back(i);
  }
  std::vector<MaterialChange> plan;
  plan.reserve(changes.size());
  // The map iterates by ascending key, which gives the plan its lock order without a separate
  // sort.
  for (auto& [id, change] : changes) plan.push_back(std::move(change));
  return plan;
}

}  // namespace service
