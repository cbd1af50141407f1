/*
 * Judges users' access to one organization with a single repository query. VerifyAll starts each
 * id as an unknown user and overwrites that verdict for the users the query returns; Verify takes
 * the same path with one id, so both judge alike.
 */
#include "service/organization_access_verifier.h"

#include "database/errors.h"
#include "service/organization_access.h"

namespace service {

util::Status organizationAccessVerifier::Verify(int64_t userID,
                                                int64_t organizationID) {
  auto verdicts = VerifyAll(organizationID, std::span(&userID, 1));
  if (!verdicts) return util::Unexpected(verdicts.error());
  // The lookup cannot miss, because VerifyAll seeds an entry for each id it is given.
  return verdicts->at(userID);
}

util::Result<std::unordered_map<int64_t, util::Status>>
organizationAccessVerifier::VerifyAll(int64_t organizationID,
                                      std::span<const int64_t> userIDs) {
  std::unordered_map<int64_t, util::Status> verdicts;
  for (int64_t id : userIDs) {
    // An id that the query does not return keeps this verdict, and a repeated id shares one entry.
    verdicts.emplace(id, util::Unexpected(util::Error(database::ErrNoRows)));
  }
  if (organizationID <= 0) {
    for (auto& [id, verdict] : verdicts) {
      verdict = util::Unexpected(util::Error(ErrInvalidOrganizationID));
    }
    return verdicts;
  }
  auto access = organizations_.UsersAccess(organizationID, userIDs);
  if (!access) return util::Unexpected(access.error());
  for (const repository::UserAccess& user : *access) {
    util::Status& verdict = verdicts[user.UserID];
    // The role is tested first, so a user who lacks both a role and access gets ErrNoActiveRole.
    if (!user.HasEnabledRole) {
      verdict = util::Unexpected(util::Error(ErrNoActiveRole));
    } else if (!user.CanAccess) {
      verdict = util::Unexpected(util::Error(ErrOrganizationInaccessible));
    } else {
      verdict = {};
    }
  }
  return verdicts;
}

}  // namespace service
