/*
 * Turns a client's sort choice into an ORDER BY clause by way of a table of known columns.
 */
#include "repository/list_order.h"

#include <fmt/format.h>

#include <algorithm>

namespace repository {

const SortColumn* FindSortColumn(std::span<const SortColumn> columns,
                                 std::string_view field) {
  auto found = std::ranges::find(columns, field, &SortColumn::field);
  // Points into `columns`, so that table must outlive any ListOrder holding the result.
  return found == columns.end() ? nullptr : &*found;
}

std::string OrderByClause(const ListOrder& order, std::string_view tie_breaker,
                          std::string_view fallback) {
  if (order.column == nullptr) return std::string(fallback);
  // One direction for both columns makes a descending list the exact reverse of the ascending one.
  std::string_view direction = order.descending ? "DESC" : "ASC";
  return fmt::format("ORDER BY {} {}, {} {}", order.column->sql, direction,
                     tie_breaker, direction);
}

}  // namespace repository
