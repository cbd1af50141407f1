#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/time.h"

namespace model {

// One row of organization_audit_logs; never sent to clients.
struct OrganizationAuditLog {
  int64_t ID = 0;
  int64_t ActorUserID = 0;
  std::optional<int64_t> OrganizationID;
  std::string Action;
  std::string OldValue;  // JSON text; empty is stored as NULL
  std::string NewValue;  // JSON text; empty is stored as NULL
  util::Time CreatedAt;
};

}  // namespace model
