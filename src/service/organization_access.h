#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/pool.h"
#include "model/organization_context.h"
#include "repository/organization.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrInvalidOrganizationID{"请选择有效的公司"};
inline constexpr util::ErrorKind ErrOrganizationInaccessible{
    "当前公司不可访问"};

// Who may act in which organization. Every answer comes from the database
// at call time, so membership and role changes apply to the next request.
class OrganizationAccessService {
 public:
  explicit OrganizationAccessService(database::Pool& db)
      : db_(db), organizations_(db) {}

  // ErrInvalidOrganizationID for an id below 1, ErrOrganizationInaccessible
  // when access is denied, a database error unchanged.
  util::Status Validate(int64_t userID, int64_t organizationID);
  util::Result<model::OrganizationAccess> List(int64_t userID);
  // Checks the target against the accessible list and records the switch in
  // the organization audit log; nothing else is stored.
  util::Result<model::OrganizationContext> Switch(int64_t userID,
                                                  int64_t organizationID,
                                                  int64_t previousID);
  // Codes of the user's enabled roles; database::ErrNoRows when the user
  // does not exist.
  util::Result<std::vector<std::string>> EffectiveRoles(int64_t userID);

 private:
  database::Pool& db_;
  repository::OrganizationRepository organizations_;
};

}  // namespace service
