#pragma once

#include "database/executor.h"
#include "util/error.h"

namespace service {

// Replaces the in-memory revoked set with the live rows of revoked_tokens.
util::Status LoadRevokedSessions(database::Executor& db);

}  // namespace service
