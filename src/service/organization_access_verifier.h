#pragma once

#include <cstdint>

#include "service/organization_access.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrNoActiveRole{"no active role"};

// Whether a live WebSocket connection may keep receiving an organization's
// events: asked when it opens and again before every delivery, so a user who
// lost the organization or every enabled role stops receiving at once.
class organizationAccessVerifier {
 public:
  explicit organizationAccessVerifier(OrganizationAccessService& access)
      : access_(access) {}

  // ErrNoActiveRole for a user without an enabled role; otherwise the
  // errors of the roles load and of OrganizationAccessService::Validate.
  util::Status Verify(int64_t userID, int64_t organizationID) const;

 private:
  OrganizationAccessService& access_;
};

}  // namespace service
