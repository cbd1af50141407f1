#pragma once

#include <mysql.h>

#include "database/row.h"
#include "util/error.h"

namespace database {

// Reads the whole result set of an executed statement into memory. A
// statement without a result set yields no rows.
util::Result<Rows> ReadRows(MYSQL_STMT* stmt, bool parse_time);

// Skips the result set of an executed statement, if it has one.
util::Status DiscardRows(MYSQL_STMT* stmt);

}  // namespace database
