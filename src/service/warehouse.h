#pragma once

#include <cstdint>
#include <vector>

#include "database/pool.h"
#include "model/warehouse.h"
#include "repository/warehouse.h"
#include "util/error.h"

namespace service {

// Trim code and name; an empty status becomes active.
void normalizeWarehouse(model::Warehouse& warehouse);
void normalizeLocation(model::WarehouseLocation& location);

// The organization's warehouse and its location. The database keeps one of
// each; locations are reached through their warehouse's organization.
class WarehouseService {
 public:
  explicit WarehouseService(database::Pool& db) : repository_(db) {}

  util::Result<std::vector<model::Warehouse>> List(int64_t organizationID);
  // Stores the new id; repository::ErrDuplicateWarehouse for a second one.
  util::Status Create(model::Warehouse& warehouse);
  // Name and status only; the code is fixed at creation.
  util::Status Update(model::Warehouse& warehouse);
  // Under location.WarehouseID, which must be the organization's;
  // repository::ErrDuplicateLocation for a second one.
  util::Status CreateLocation(model::WarehouseLocation& location,
                              int64_t organizationID);
  util::Status UpdateLocation(model::WarehouseLocation& location,
                              int64_t organizationID);

 private:
  repository::WarehouseRepository repository_;
};

}  // namespace service
