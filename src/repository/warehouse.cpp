/*
 * Reads an organization's warehouses and their locations with one joined query and folds the flat
 * rows into nested objects. The summary builds on that full list and reduces it to a single
 * warehouse with at most one location, returning an error instead of choosing when there are more.
 */
#include "repository/warehouse.h"

#include <string>
#include <unordered_map>

namespace repository {

util::Result<std::vector<model::Warehouse>> WarehouseRepository::List(
    int64_t organizationID) {
  auto rows = db_.Query(
      "SELECT w.id, w.organization_id, w.code, w.name, w.status, l.id, "
      "l.code, l.name, l.status FROM warehouses w LEFT JOIN "
      "warehouse_locations l ON l.warehouse_id = w.id WHERE "
      "w.organization_id = ? ORDER BY w.code, l.code",
      organizationID);
  if (!rows) return util::Unexpected(rows.error());
  std::vector<model::Warehouse> warehouses;
  std::unordered_map<int64_t, size_t> position;
  for (const database::Row& row : *rows) {
    model::Warehouse warehouse;
    std::optional<int64_t> location_id;
    std::optional<std::string> location_code, location_name, location_status;
    if (auto scanned =
            row.Scan(warehouse.ID, warehouse.OrganizationID, warehouse.Code,
                     warehouse.Name, warehouse.Status, location_id,
                     location_code, location_name, location_status);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    // emplace adds only an unseen id, and the current size is the index the warehouse is about to
    // get. Rows (W1, A), (W1, B), (W2, none) give positions 0, 0, 1.
    auto [it, first_seen] = position.emplace(warehouse.ID, warehouses.size());
    if (first_seen) {
      // Starts an empty list, so Locations holds a value even without any location; the code below
      // and Summary dereference it unchecked.
      warehouse.Locations.emplace();
      warehouses.push_back(std::move(warehouse));
    }
    // The LEFT JOIN returns a warehouse without locations once, with null location columns.
    if (!location_id) continue;
    model::Warehouse& owner = warehouses[it->second];
    owner.Locations->push_back({.ID = *location_id,
                                .WarehouseID = owner.ID,
                                .Code = location_code.value_or(""),
                                .Name = location_name.value_or(""),
                                .Status = location_status.value_or("")});
  }
  return warehouses;
}

util::Result<std::optional<model::WarehouseSummary>>
WarehouseRepository::Summary(int64_t organizationID) {
  auto warehouses = List(organizationID);
  if (!warehouses) return util::Unexpected(warehouses.error());
  // Having no warehouse is a normal result, not an error.
  if (warehouses->empty()) return std::nullopt;
  if (warehouses->size() > 1) {
    return util::Unexpected(util::Error(ErrWarehouseNotUnique));
  }
  const model::Warehouse& warehouse = warehouses->front();
  const std::vector<model::WarehouseLocation>& locations = *warehouse.Locations;
  if (locations.size() > 1) {
    return util::Unexpected(util::Error(ErrLocationNotUnique));
  }
  model::WarehouseSummary summary;
  summary.ID = warehouse.ID;
  summary.Name = warehouse.Name;
  summary.Status = warehouse.Status;
  // Without a location the summary's Location keeps its initial value.
  if (!locations.empty()) {
    const model::WarehouseLocation& location = locations.front();
    summary.Location = model::LocationSummary{
        .ID = location.ID, .Name = location.Name, .Status = location.Status};
  }
  return summary;
}

}  // namespace repository
