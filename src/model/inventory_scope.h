#pragma once

#include <cstdint>

namespace model {

// Where an organization's stock lies: its one warehouse and that
// warehouse's one location.
struct InventoryScope {
  int64_t OrganizationID = 0;
  int64_t WarehouseID = 0;
  int64_t LocationID = 0;
};

}  // namespace model
