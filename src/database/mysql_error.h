#pragma once

#include <mysql.h>

#include "util/error.h"

namespace database {

// "Error 1062 (23000): Duplicate entry ..." for server errors, the client
// library's own message for client errors; the number is kept as code().
util::Error ConnectionError(MYSQL* mysql);
util::Error StatementError(MYSQL_STMT* stmt);

// Whether an error leaves the connection unusable, so it must be discarded
// rather than returned to the pool.
bool BreaksConnection(unsigned code);

// Whether a failed connect means the server cannot be reached or take
// another connection just now (stopped, restarting, full), as opposed to a
// setting that will never work (credentials, database name).
bool ServerUnreachable(unsigned code);

}  // namespace database
