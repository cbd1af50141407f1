#include "service/inventory_scope.h"

#include <string>
#include <string_view>

namespace service {
namespace {

util::Error Unavailable(std::string_view detail) {
  util::Error kind(ErrInventoryScopeUnavailable);
  return util::Error::WithCause(ErrInventoryScopeUnavailable,
                                kind.text() + "：" + std::string(detail), kind);
}

}  // namespace

util::Result<model::InventoryScope>
InventoryScopeResolver::ResolveInventoryScope(int64_t organizationID,
                                              bool requireActive) {
  auto summary = warehouses_.Summary(organizationID);
  if (!summary) return util::Unexpected(summary.error());
  if (!*summary) return util::Unexpected(Unavailable("请先配置本公司仓库"));
  const model::WarehouseSummary& warehouse = **summary;
  if (requireActive && warehouse.Status != "active") {
    return util::Unexpected(Unavailable("本公司仓库已停用"));
  }
  if (!warehouse.Location) {
    return util::Unexpected(Unavailable("请先配置本公司仓库的库位"));
  }
  if (requireActive && warehouse.Location->Status != "active") {
    return util::Unexpected(Unavailable("本公司库位已停用"));
  }
  return model::InventoryScope{.OrganizationID = organizationID,
                               .WarehouseID = warehouse.ID,
                               .LocationID = warehouse.Location->ID};
}

}  // namespace service
