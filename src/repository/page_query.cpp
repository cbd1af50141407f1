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
  auto count =
      executor.QueryRow(fmt::format("SELECT COUNT(*) {}", from_where), params);
  if (!count) return util::Unexpected(count.error());
  if (auto scanned = count->Scan(page.Total); !scanned) {
    return util::Unexpected(scanned.error());
  }

  params.emplace_back(limit);
  params.emplace_back(offset);
  auto rows = executor.Query(
      fmt::format("{} {} {} LIMIT ? OFFSET ?", select, from_where, order_by),
      params);
  if (!rows) return util::Unexpected(rows.error());
  page.Rows = std::move(*rows);
  return page;
}

}  // namespace repository
