/*
 * Checks and tidies warehouse and location input before it reaches the repository. Each service
 * method first requires a valid organization, and the writing ones then normalize the caller's
 * object in place and test its required fields. A failed check returns before any repository call.
 */
#include "service/warehouse.h"

#include "service/normalize.h"

namespace service {
namespace {

util::Status Invalid() {
  return util::Unexpected(util::Error(errInvalidMasterData));
}

}  // namespace

void normalizeWarehouse(model::Warehouse& warehouse) {
  TrimSpace(warehouse.Code);
  TrimSpace(warehouse.Name);
  DefaultStatus(warehouse.Status);
}

void normalizeLocation(model::WarehouseLocation& location) {
  TrimSpace(location.Code);
  TrimSpace(location.Name);
  DefaultStatus(location.Status);
}

util::Result<std::vector<model::Warehouse>> WarehouseService::List(
    int64_t organizationID) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  return repository_.List(organizationID);
}

util::Status WarehouseService::Create(model::Warehouse& warehouse) {
  if (auto valid = RequireOrganization(warehouse.OrganizationID); !valid) {
    return valid;
  }
  // Must run before the empty checks: a name of only spaces is trimmed to nothing and then
  // refused.
  normalizeWarehouse(warehouse);
  if (warehouse.Code.empty() || warehouse.Name.empty()) return Invalid();
  return repository_.Create(warehouse);
}

util::Status WarehouseService::Update(model::Warehouse& warehouse) {
  if (auto valid = RequireOrganization(warehouse.OrganizationID); !valid) {
    return valid;
  }
  // Only 0, the value of an unset id, is refused here; other ids go on to the repository.
  if (warehouse.ID == 0) {
    return util::Unexpected(util::Error(errUpdateRequiresID));
  }
  normalizeWarehouse(warehouse);
  // The code is not required as in Create, because an update does not change it.
  if (warehouse.Name.empty()) return Invalid();
  return repository_.Update(warehouse);
}

util::Status WarehouseService::CreateLocation(
    model::WarehouseLocation& location, int64_t organizationID) {
  // The organization comes as its own argument and goes on to the repository, which needs it to
  // match location.WarehouseID to its owner.
  if (auto valid = RequireOrganization(organizationID); !valid) return valid;
  normalizeLocation(location);
  if (location.Code.empty() || location.Name.empty() ||
      location.WarehouseID <= 0) {
    return Invalid();
  }
  return repository_.CreateLocation(location, organizationID);
}

util::Status WarehouseService::UpdateLocation(
    model::WarehouseLocation& location, int64_t organizationID) {
  if (auto valid = RequireOrganization(organizationID); !valid) return valid;
  if (location.ID == 0) {
    return util::Unexpected(util::Error(errUpdateRequiresID));
  }
  normalizeLocation(location);
  // The warehouse id is needed on update too, while an empty code passes.
  if (location.Name.empty() || location.WarehouseID <= 0) return Invalid();
  return repository_.UpdateLocation(location, organizationID);
}

}  // namespace service
