/*
 * Adds two single-row rules on top of an executor: a read must find a row, and an update must hit
 * one.
 */
#include "database/executor.h"

#include <utility>

#include "database/errors.h"

namespace database {

util::Result<Row> Executor::QueryRow(std::string_view sql,
                                     std::span<const Param> params) {
  util::Result<Rows> rows = DoQuery(sql, params);
  if (!rows) return util::Unexpected(rows.error());
  if (rows->empty()) return util::Unexpected(util::Error(ErrNoRows));
  // Further rows are dropped without an error, so the SQL itself must decide which row comes
  // first.
  return std::move(*rows).TakeFirst();
}

util::Status execExpectingRow(Executor& executor, std::string_view sql,
                              std::span<const Param> params) {
  util::Result<ExecResult> result = executor.Exec(sql, params);
  if (!result) return util::Unexpected(result.error());
  // Two or more rows also count as success.
  if (result->affected_rows == 0) {
    return util::Unexpected(util::Error(ErrRecordNotFound));
  }
  return {};
}

}  // namespace database
