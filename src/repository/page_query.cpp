/*
 * Runs a paged list as a count followed by a select, both built from the same FROM and WHERE text
 * so that total and rows share one filter. QueryPage gets its total through QueryCount and returns
 * the first error it meets.
 */
#include "repository/page_query.h"

#include <fmt/format.h>

#include <utility>

namespace repository {

util::Result<PageRows> QueryPage(database::Executor& executor,
                                 std::string_view select,
                                 std::string_view from_where,
                                 std::string_view order_by,
                                 std::vector<database::Param> params,
                                 int64_t limit, int64_t offset) {
  PageRows page;
  // Must run before the paging values are appended, since this text has no placeholders for them.
  auto total = QueryCount(
      executor, fmt::format("SELECT COUNT(*) {}", from_where), params);
  if (!total) return util::Unexpected(total.error());
  page.Total = *total;

  // LIMIT is the first of the two trailing placeholders: limit 20 and offset 40 skip 40 rows and
  // return up to 20.
  params.emplace_back(limit);
  params.emplace_back(offset);
  auto rows = executor.Query(
      fmt::format("{} {} {} LIMIT ? OFFSET ?", select, from_where, order_by),
      params);
  if (!rows) return util::Unexpected(rows.error());
  page.Rows = std::move(*rows);
  return page;
}

util::Result<int64_t> QueryCount(database::Executor& executor,
                                 std::string_view sql,
                                 std::span<const database::Param> params) {
  auto row = executor.QueryRow(sql, params);
  if (!row) return util::Unexpected(row.error());
  int64_t count = 0;
  if (auto scanned = row->Scan(count); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return count;
}

}  // namespace repository
