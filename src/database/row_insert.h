#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "database/param.h"
#include "util/error.h"

namespace database {

// Inserts `rows` rows of `columns` values each with multi-row statements of
// at most `per_statement` rows: `head` ("INSERT INTO t (a, b) VALUES "),
// the rows' placeholders, then `tail` (" ON DUPLICATE KEY UPDATE ...").
// `values(i, params)` appends row i's values; rows go in that order. The
// first failing statement ends it; ids are not read.
util::Status InsertRows(
    Executor& executor, std::string_view head, size_t columns, size_t rows,
    size_t per_statement,
    const std::function<void(size_t, std::vector<Param>&)>& values,
    std::string_view tail = {});

}  // namespace database
