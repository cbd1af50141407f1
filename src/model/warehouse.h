#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct WarehouseLocation {
  int64_t ID = 0;
  int64_t WarehouseID = 0;
  std::string Code;
  std::string Name;
  std::string Status;
};
BOOST_DESCRIBE_STRUCT(WarehouseLocation, (),
                      (ID, WarehouseID, Code, Name, Status))

struct Warehouse {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string Code;
  std::string Name;
  std::string Status;
  // Not a column: reads fill it ([] when none); a written warehouse echoes
  // what its request carried, null when nothing.
  std::optional<std::vector<WarehouseLocation>> Locations;
};
BOOST_DESCRIBE_STRUCT(Warehouse, (),
                      (ID, OrganizationID, Code, Name, Status, Locations))

struct LocationSummary {
  int64_t ID = 0;
  std::string Name;
  std::string Status;
};
BOOST_DESCRIBE_STRUCT(LocationSummary, (), (ID, Name, Status))

// An organization's single warehouse with its single location, where stock
// is booked.
struct WarehouseSummary {
  int64_t ID = 0;
  std::string Name;
  std::string Status;
  std::optional<LocationSummary> Location;
};
BOOST_DESCRIBE_STRUCT(WarehouseSummary, (), (ID, Name, Status, Location))

}  // namespace model
