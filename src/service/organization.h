#pragma once

#include <cstdint>
#include <vector>

#include "database/pool.h"
#include "model/identity.h"
#include "model/role_request.h"
#include "repository/organization.h"
#include "repository/role.h"
#include "util/error.h"

namespace service {

using repository::ErrProtectedRole;
inline constexpr util::ErrorKind ErrRoleNameRequired{"role name is required"};

// Organizations, and the names, enabled state and permissions of roles.
class OrganizationService {
 public:
  explicit OrganizationService(database::Pool& db) : organizations_(db) {}

  util::Result<std::vector<model::Organization>> List();
  // Trims code and name (errInvalidMasterData when either ends up empty),
  // defaults status to active and the time zone to Asia/Shanghai, then
  // stores the new id in `item`.
  util::Status Create(model::Organization& item);
  // Normalises `item` as Create does, except that the code is neither
  // checked nor written.
  util::Status Update(model::Organization& item);

  util::Result<std::vector<model::Role>> ListRoles();
  util::Result<std::vector<model::Permission>> ListPermissions();
  // ErrRoleNameRequired for a blank name; otherwise the repository's errors.
  util::Status UpdateRole(int64_t roleID, const model::UpdateRoleRequest& req);

 private:
  repository::OrganizationRepository organizations_;
};

}  // namespace service
