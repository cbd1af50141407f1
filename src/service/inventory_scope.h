#pragma once

#include <cstdint>

#include "database/pool.h"
#include "model/inventory_scope.h"
#include "repository/warehouse.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrInventoryScopeUnavailable{
    "本公司仓库或库位不可用"};

// The organization's current inventory scope, resolved anew on every call.
class InventoryScopeResolver {
 public:
  explicit InventoryScopeResolver(database::Pool& db) : warehouses_(db) {}

  // A missing warehouse or location, or (with `requireActive`) one that is
  // not active, is ErrInventoryScopeUnavailable followed by "：" and the
  // detail. More than one warehouse or location is the warehouse
  // repository's error, which does not carry ErrInventoryScopeUnavailable.
  util::Result<model::InventoryScope> ResolveInventoryScope(
      int64_t organizationID, bool requireActive);

 private:
  repository::WarehouseRepository warehouses_;
};

}  // namespace service
