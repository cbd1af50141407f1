#pragma once

#include <string_view>

#include "database/errors.h"
#include "database/executor.h"
#include "database/placeholders.h"
#include "database/pool.h"
#include "database/tx.h"
#include "util/error.h"

namespace database {

// Opens the process-wide pool on the normalised DSN and pings it once.
// Errors: "failed to open database: <cause>" for a DSN that cannot be used,
// "failed to ping database: <cause>" when the server cannot be reached.
// Runs at start-up, before any other thread uses DB(); a pool opened by an
// earlier call is closed first.
util::Status Init(std::string_view dsn, PoolLimits limits = {});

// The pool opened by Init. Calling it before a successful Init is a
// programming fault.
Pool& DB();

// Closes the pool if one is open.
util::Status Close();

}  // namespace database
