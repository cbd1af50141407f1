#include "service/organization_access_verifier.h"

namespace service {

util::Status organizationAccessVerifier::Verify(int64_t userID,
                                                int64_t organizationID) const {
  auto roles = access_.EffectiveRoles(userID);
  if (!roles) return util::Unexpected(roles.error());
  if (roles->empty()) return util::Unexpected(util::Error(ErrNoActiveRole));
  return access_.Validate(userID, organizationID);
}

}  // namespace service
