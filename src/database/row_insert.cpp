/*
 * Splits a bulk insert into consecutive statements, each with its own parameter list and matching
 * placeholders. Batches that ran before a failure are not undone here.
 */
#include "database/row_insert.h"

#include <algorithm>
#include <string>

#include "database/placeholders.h"

namespace database {

util::Status InsertRows(
    Executor& executor, std::string_view head, size_t columns, size_t rows,
    size_t per_statement,
    const std::function<void(size_t, std::vector<Param>&)>& values,
    std::string_view tail) {
  // `per_statement` must be above zero or the loop never advances. Five rows at two per statement
  // go as 2, 2 and 1; zero rows send nothing.
  for (size_t from = 0; from < rows; from += per_statement) {
    const size_t count = std::min(per_statement, rows - from);
    std::vector<Param> params;
    params.reserve(count * columns);
    for (size_t i = from; i < from + count; ++i) values(i, params);
    auto inserted = executor.Exec(
        std::string(head) + RowPlaceholders(columns, count) + std::string(tail),
        std::span<const Param>(params));
    if (!inserted) return util::Unexpected(inserted.error());
  }
  return {};
}

}  // namespace database
