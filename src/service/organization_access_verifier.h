#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "database/pool.h"
#include "repository/organization.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrNoActiveRole{"no active role"};

// Whether live WebSocket connections may keep receiving an organization's
// events: the user still exists, holds an enabled role and may act in the
// organization (OrganizationAccessService::Validate). Asked when a
// connection opens and again before every event, for all of the
// organization's connections in one query.
class organizationAccessVerifier {
 public:
  explicit organizationAccessVerifier(database::Pool& db)
      : organizations_(db) {}

  // database::ErrNoRows for a user that does not exist, ErrNoActiveRole,
  // then the errors of Validate.
  util::Status Verify(int64_t userID, int64_t organizationID);
  // A verdict for each of `userIDs`; an error when the database fails.
  util::Result<std::unordered_map<int64_t, util::Status>> VerifyAll(
      int64_t organizationID, std::span<const int64_t> userIDs);

 private:
  repository::OrganizationRepository organizations_;
};

}  // namespace service
