#pragma once

// The order a client asks of a list: one field from the list's fixed table
// of sortable columns and a direction. Only the table's SQL ever reaches a
// statement; the client's text only picks a row of it.

#include <span>
#include <string>
#include <string_view>

namespace repository {

struct SortColumn {
  std::string_view field;  // as the client names it in `sort`
  std::string_view sql;    // the expression the statement orders by
};

struct ListOrder {
  const SortColumn* column = nullptr;  // null: the list's own default order
  bool descending = false;
};

// The column of `columns` named `field`; nullptr when there is none.
const SortColumn* FindSortColumn(std::span<const SortColumn> columns,
                                 std::string_view field);

// "ORDER BY <column> <dir>, <tie_breaker> <dir>", or `fallback` when the
// client chose no order. The tie-breaker must be unique within the list, so
// that equal values keep one order and pages neither repeat nor skip rows.
std::string OrderByClause(const ListOrder& order, std::string_view tie_breaker,
                          std::string_view fallback);

}  // namespace repository
