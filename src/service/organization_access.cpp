/*
 * Answers which organizations a user may act in and records a switch between them. Validate needs
 * only a yes or no, while Switch loads the accessible list because its answer takes the
 * organization's details and warehouse from the entry found there. The current organization is not
 * remembered here: the caller supplies the previous id and receives the new context.
 */
#include "service/organization_access.h"

#include <algorithm>

#include "model/organization_audit.h"
#include "repository/organization_audit.h"

namespace service {
namespace {

constexpr char kSwitchedAction[] = "organization_context_switched";

// Plain concatenation is enough because an integer needs no JSON escaping; id 3 gives
// {"organization_id":3}.
std::string OrganizationIDJSON(int64_t id) {
  return R"({"organization_id":)" + std::to_string(id) + "}";
}

}  // namespace

util::Status OrganizationAccessService::Validate(int64_t userID,
                                                 int64_t organizationID) {
  if (organizationID <= 0) {
    return util::Unexpected(util::Error(ErrInvalidOrganizationID));
  }
  auto allowed = organizations_.CanAccess(userID, organizationID);
  // The outer result tells whether the query worked, the inner bool whether access is granted;
  // mixing them up would report a database failure as a denial.
  if (!allowed) return util::Unexpected(allowed.error());
  if (!*allowed) {
    return util::Unexpected(util::Error(ErrOrganizationInaccessible));
  }
  return {};
}

util::Result<model::OrganizationAccess> OrganizationAccessService::List(
    int64_t userID) {
  return organizations_.ListAccessible(userID);
}

util::Result<model::OrganizationContext> OrganizationAccessService::Switch(
    int64_t userID, int64_t organizationID, int64_t previousID) {
  if (organizationID <= 0) {
    return util::Unexpected(util::Error(ErrInvalidOrganizationID));
  }
  auto access = organizations_.ListAccessible(userID);
  if (!access) return util::Unexpected(access.error());
  auto target = std::ranges::find(access->Organizations, organizationID,
                                  &model::OrganizationSummary::ID);
  if (target == access->Organizations.end()) {
    return util::Unexpected(util::Error(ErrOrganizationInaccessible));
  }
  // The cast selects the Organization part of the summary, and the warehouse is carried over
  // separately.
  model::OrganizationContext context{
      .OrganizationID = organizationID,
      .Organization = static_cast<const model::Organization&>(*target),
      .Warehouse = target->Warehouse};

  model::OrganizationAuditLog entry;
  entry.ActorUserID = userID;
  entry.OrganizationID = organizationID;
  entry.Action = kSwitchedAction;
  entry.OldValue = OrganizationIDJSON(previousID);
  entry.NewValue = OrganizationIDJSON(organizationID);
  // The context is returned only once the audit entry is written, so a failed write fails the
  // switch.
  if (auto written = repository::writeOrganizationAudit(db_, entry); !written) {
    return util::Unexpected(written.error());
  }
  return context;
}

util::Result<std::vector<std::string>>
OrganizationAccessService::EffectiveRoles(int64_t userID) {
  return organizations_.EffectiveRoles(userID);
}

}  // namespace service
