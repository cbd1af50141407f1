/*
 * Normalises organization and role input, then hands it to one repository that does the reading
 * and writing. Create and Update edit the caller's item in place, so trimmed text and filled-in
 * defaults stay visible there even when the repository call fails.
 */
#include "service/organization.h"

#include <string>

#include "service/normalize.h"

namespace service {
namespace {

constexpr char kDefaultTimezone[] = "Asia/Shanghai";

// Neither value is trimmed or checked beyond the default.
void DefaultStatusAndTimezone(model::Organization& item) {
  DefaultStatus(item.Status);
  if (item.DefaultTimezone.empty()) item.DefaultTimezone = kDefaultTimezone;
}

}  // namespace

util::Result<std::vector<model::Organization>> OrganizationService::List() {
  return organizations_.List();
}

util::Status OrganizationService::Create(model::Organization& item) {
  TrimSpace(item.Code);
  TrimSpace(item.Name);
  // Checked after trimming, so a code or name made of blanks alone is refused like an empty one.
  if (item.Code.empty() || item.Name.empty()) {
    return util::Unexpected(util::Error(errInvalidMasterData));
  }
  DefaultStatusAndTimezone(item);
  return organizations_.Create(item);
}

util::Status OrganizationService::Update(model::Organization& item) {
  TrimSpace(item.Name);
  if (item.Name.empty()) {
    return util::Unexpected(util::Error(errInvalidMasterData));
  }
  // An empty time zone in an update becomes the default; it does not mean that the stored one is
  // kept.
  DefaultStatusAndTimezone(item);
  return organizations_.Update(item);
}

util::Result<std::vector<model::Role>> OrganizationService::ListRoles() {
  return organizations_.ListRoles();
}

util::Result<std::vector<model::Permission>>
OrganizationService::ListPermissions() {
  return organizations_.ListPermissions();
}

util::Status OrganizationService::UpdateRole(
    int64_t roleID, const model::UpdateRoleRequest& req) {
  // The request is const, so a copy is trimmed, and that copy is what the repository receives.
  std::string name = req.Name;
  TrimSpace(name);
  if (name.empty()) return util::Unexpected(util::Error(ErrRoleNameRequired));
  return organizations_.UpdateRole(roleID, name, req.Enabled,
                                   req.PermissionCodes);
}

}  // namespace service
