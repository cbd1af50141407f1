#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "database/param.h"
#include "database/row.h"
#include "util/error.h"

namespace repository {

struct PageRows {
  database::Rows Rows;
  int64_t Total = 0;  // rows matching the filter, ignoring the paging
};

// The two statements of a paged list, on the pool and outside any
// transaction: "SELECT COUNT(*) <from_where>", then
// "<select> <from_where> <order_by> LIMIT ? OFFSET ?", both with `params`
// for the filter's placeholders. The count runs first; its failure ends the
// call.
util::Result<PageRows> QueryPage(database::Executor& executor,
                                 std::string_view select,
                                 std::string_view from_where,
                                 std::string_view order_by,
                                 std::vector<database::Param> params,
                                 int64_t limit, int64_t offset);

// The one number a "SELECT COUNT(*) ..." (or any one-value query) answers.
util::Result<int64_t> QueryCount(database::Executor& executor,
                                 std::string_view sql,
                                 std::span<const database::Param> params);

}  // namespace repository
