#pragma once

// Failed sign-ins per client address, shared by every instance on the
// database. A window starts at an address's first failure and does not
// slide; the caller's clock decides which windows have passed.

#include <string>

#include "database/executor.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

// Failures of the address in a window that started after `windowStart`.
util::Result<int> LoginFailuresSince(database::Executor& db,
                                     const std::string& address,
                                     util::Time windowStart);

// Counts one failure at `now`: a window that started at or before
// `windowStart` has passed, and the failure opens a new one.
util::Status RecordLoginFailure(database::Executor& db,
                                const std::string& address, util::Time now,
                                util::Time windowStart);

util::Status ClearLoginFailures(database::Executor& db,
                                const std::string& address);

// Forgets windows that started at or before `windowStart`.
util::Status PruneLoginFailures(database::Executor& db, util::Time windowStart);

}  // namespace repository
