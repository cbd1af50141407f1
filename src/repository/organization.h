#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/pool.h"
#include "model/organization_context.h"
#include "repository/warehouse.h"
#include "util/error.h"

namespace repository {

// What UsersAccess finds for one user.
struct UserAccess {
  int64_t UserID = 0;
  bool HasEnabledRole = false;
  bool CanAccess = false;  // as CanAccess answers
};

// Organizations and who may act in them.
class OrganizationRepository {
 public:
  explicit OrganizationRepository(database::Pool& db)
      : db_(db), warehouses_(db) {}

  // --- access reads: run on every request, one query each -----------------

  // Whether the user may act in the organization: it is active, and the user
  // is a member or holds the enabled super_admin role.
  util::Result<bool> CanAccess(int64_t userID, int64_t organizationID);
  // Codes of the user's enabled roles in role order; ErrNoRows when the user
  // does not exist.
  util::Result<std::vector<std::string>> EffectiveRoles(int64_t userID);
  // Both reads for many users at once, in one query; users that do not
  // exist are left out.
  util::Result<std::vector<UserAccess>> UsersAccess(
      int64_t organizationID, std::span<const int64_t> userIDs);

  // The active organizations the user may act in, in id order, each with its
  // warehouse summary, and the user's default among them.
  util::Result<model::OrganizationAccess> ListAccessible(int64_t userID);

  // --- administration (organization.cpp, role.cpp) -------------------------

  // Every organization in id order.
  util::Result<std::vector<model::Organization>> List();
  // Stores the new id in `item`.
  util::Status Create(model::Organization& item);
  // Writes name, status and time zone, never the code;
  // database::ErrRecordNotFound when no organization has the id.
  util::Status Update(const model::Organization& item);

  // Every role in id order with its permissions ordered by code.
  util::Result<std::vector<model::Role>> ListRoles();
  // The permission catalogue ordered by code.
  util::Result<std::vector<model::Permission>> ListPermissions();
  // Renames, enables or disables the role and replaces its permission set as
  // a whole, in one transaction with the role row locked. ErrProtectedRole
  // for super_admin; ErrUnknownPermissionCodes (nothing changed) when a code
  // does not exist; an unknown role is database::ErrNoRows.
  util::Status UpdateRole(int64_t roleID, const std::string& name, bool enabled,
                          const std::vector<std::string>& permissionCodes);

 private:
  database::Pool& db_;
  WarehouseRepository warehouses_;
};

}  // namespace repository
