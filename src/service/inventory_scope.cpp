/*
 * Looks up an organization's warehouse summary once and turns it into a scope of organization,
 * warehouse and location ids, refusing with a specific message at the first thing missing or
 * inactive.
 */
#include "service/inventory_scope.h"

#include <string>
#include <string_view>

namespace service {
namespace {

// Keeps the shared error kind, with the base error as cause, while the text names the exact
// problem.
util::Unexpected Unavailable(std::string_view detail) {
  const util::Error base(ErrInventoryScopeUnavailable);
  return util::Unexpected(
      util::Error::WithCause(ErrInventoryScopeUnavailable,
                             base.text() + "：" + std::string(detail), base));
}

}  // namespace

util::Result<model::InventoryScope> ResolveInventoryScope(
    repository::WarehouseRepository& warehouses, int64_t organizationID,
    bool requireActive) {
  auto summary = warehouses.Summary(organizationID);
  if (!summary) return util::Unexpected(summary.error());
  if (!*summary) return Unavailable("请先配置本公司仓库");
  const model::WarehouseSummary& warehouse = **summary;
  if (requireActive && warehouse.Status != "active") {
    return Unavailable("本公司仓库已停用");
  }
  // A missing location is refused whatever requireActive says, which also makes the dereferences
  // below valid.
  if (!warehouse.Location) return Unavailable("请先配置本公司仓库的库位");
  if (requireActive && warehouse.Location->Status != "active") {
    return Unavailable("本公司库位已停用");
  }
  return model::InventoryScope{.OrganizationID = organizationID,
                               .WarehouseID = warehouse.ID,
                               .LocationID = warehouse.Location->ID};
}

}  // namespace service
