#pragma once

#include <cstdint>

#include "model/inventory.h"
#include "repository/warehouse.h"
#include "util/error.h"

namespace service {

// The organization has no usable warehouse or location; the error's text
// goes on with "：" and what is missing.
inline constexpr util::ErrorKind ErrInventoryScopeUnavailable{
    "本公司仓库或库位不可用"};
// An issue would take a balance below zero.
inline constexpr util::ErrorKind ErrInsufficientStock{"insufficient stock"};

// The organization's current scope. With `requireActive`, a warehouse or
// location that is not active is refused too. More than one warehouse or
// location is the warehouse repository's error, unchanged.
util::Result<model::InventoryScope> ResolveInventoryScope(
    repository::WarehouseRepository& warehouses, int64_t organizationID,
    bool requireActive);

}  // namespace service
