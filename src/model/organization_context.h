#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "json/record.h"
#include "model/identity.h"
#include "model/warehouse.h"

namespace model {

// An organization as the organization list shows it: its own fields, then
// its warehouse (null when it has none).
struct OrganizationSummary : Organization {
  std::optional<WarehouseSummary> Warehouse;
};
BOOST_DESCRIBE_STRUCT(OrganizationSummary, (Organization), (Warehouse))

// The organizations a user may act in.
struct OrganizationAccess {
  std::vector<OrganizationSummary> Organizations;
  std::optional<int64_t> DefaultOrganizationID;
};
BOOST_DESCRIBE_STRUCT(OrganizationAccess, (),
                      (Organizations, DefaultOrganizationID))

// What a client learns when it announces a switch of organization.
struct OrganizationContext {
  int64_t OrganizationID = 0;
  model::Organization Organization;
  std::optional<WarehouseSummary> Warehouse;
};
BOOST_DESCRIBE_STRUCT(OrganizationContext, (),
                      (OrganizationID, Organization, Warehouse))

struct SwitchOrganizationContextRequest {
  int64_t OrganizationID = 0;
  int64_t PreviousOrganizationID = 0;  // 0 when the client has none
};
BOOST_DESCRIBE_STRUCT(SwitchOrganizationContextRequest, (),
                      (OrganizationID, PreviousOrganizationID))
// Unnamed on purpose: clients see validation lines naming the fields alone.
constexpr auto JsonRecord(const SwitchOrganizationContextRequest*) {
  return json::Record({{"OrganizationID", R"(binding:"required,gt=0")"}});
}

}  // namespace model
