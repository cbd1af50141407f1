#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/pool.h"
#include "model/warehouse.h"
#include "util/error.h"

namespace repository {

// The schema allows one of each, but rows written outside the server may
// break that; stock is never booked on a guess.
inline constexpr util::ErrorKind ErrWarehouseNotUnique{"公司仓库配置不唯一"};
inline constexpr util::ErrorKind ErrLocationNotUnique{"公司库位配置不唯一"};
// The unique keys keep one warehouse per organization and one location per
// warehouse.
inline constexpr util::ErrorKind ErrDuplicateWarehouse{
    "本公司已配置仓库，请维护现有仓库"};
inline constexpr util::ErrorKind ErrDuplicateLocation{
    "本仓库已配置库位，请维护现有库位"};
inline constexpr util::ErrorKind ErrWarehouseNotFound{
    "仓库不存在，可能已被删除或不属于当前组织"};

// Warehouses and their locations, always reached through the owning
// organization.
class WarehouseRepository {
 public:
  explicit WarehouseRepository(database::Pool& db) : db_(db) {}

  // The organization's warehouses in code order, each with its locations in
  // code order; [] when it has none.
  util::Result<std::vector<model::Warehouse>> List(int64_t organizationID);

  // The organization's single warehouse with its location (null when it has
  // none); nullopt when it has no warehouse. More than one warehouse, or
  // more than one location in it, is ErrWarehouseNotUnique or
  // ErrLocationNotUnique. Statuses are not judged here.
  util::Result<std::optional<model::WarehouseSummary>> Summary(
      int64_t organizationID);

  // --- writes (warehouse_write.cpp) ------------------------------------
  // Stores the new id; ErrDuplicateWarehouse when the organization has one.
  util::Status Create(model::Warehouse& warehouse);
  // Name and status; database::ErrRecordNotFound outside the organization.
  util::Status Update(const model::Warehouse& warehouse);
  // Inserts only under a warehouse of the organization, in one statement:
  // ErrWarehouseNotFound otherwise, ErrDuplicateLocation when the warehouse
  // has a location. Stores the new id.
  util::Status CreateLocation(model::WarehouseLocation& location,
                              int64_t organizationID);
  // Name and status of the organization's location with that id, whichever
  // of its warehouses holds it; database::ErrRecordNotFound otherwise.
  util::Status UpdateLocation(const model::WarehouseLocation& location,
                              int64_t organizationID);

 private:
  database::Pool& db_;
};

}  // namespace repository
