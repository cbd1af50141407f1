/*
 * Guards and tidies input in place; a status of only blanks stays as it is unless TrimSpace runs
 * before DefaultStatus.
 */
#include "service/normalize.h"

#include "service/organization_access.h"
#include "util/strings.h"

namespace service {

util::Status RequireOrganization(int64_t organizationID) {
  if (organizationID <= 0) {
    return util::Unexpected(util::Error(ErrInvalidOrganizationID));
  }
  return {};
}

void TrimSpace(std::string& text) { text = util::TrimSpace(text); }

void DefaultStatus(std::string& status) {
  if (status.empty()) status = "active";
}

}  // namespace service
