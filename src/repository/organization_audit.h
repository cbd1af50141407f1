#pragma once

#include "database/executor.h"
#include "model/organization_audit.h"
#include "util/error.h"

namespace repository {

// Appends the entry to organization_audit_logs and stores its new id. Takes
// any executor so that a change and its audit row can share a transaction.
util::Status writeOrganizationAudit(database::Executor& q,
                                    model::OrganizationAuditLog& entry);

}  // namespace repository
