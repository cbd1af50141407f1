/*
 * Turns query, path and context text into checked values for the handlers, and builds the matching
 * parameter descriptions for the API documentation. Parsing goes through ParseInt64, so paging, id
 * lists and path ids agree on what a number is. Paging falls back silently on bad input, while
 * sorting, id lists and path ids answer 400 and return nullopt. A change to a parsing rule
 * therefore needs the same change in PagingParameters or SortedPagingParameters.
 */
#include "handler/request_helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "handler/route_doc.h"
#include "middleware/context_values.h"
#include "model/inventory.h"
#include "service/inventory_scope.h"

namespace handler {
namespace {

// Used only for the description. The default that ParsePaging applies is the initializer of
// Paging::limit in the header, so the two must change together.
constexpr int64_t kDefaultLimit = 20;

// Absent, empty and unparsable values all give nullopt; ParsePaging relies on this to treat them
// alike.
std::optional<int64_t> QueryInt64(const http::Context& c,
                                  std::string_view key) {
  std::optional<std::string> text = c.Query(key);
  if (!text || text->empty()) return std::nullopt;
  return ParseInt64(*text);
}

// "a", "a or b", "a, b, or c": the fields as the other query checks name
// their choices.
std::string Choices(std::span<const repository::SortColumn> columns) {
  std::string text;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Two columns give "a" + " " + "or b". With three, the second adds ", b" and the third ", or
    // c".
    if (i > 0) text += columns.size() > 2 ? ", " : " ";
    if (i > 0 && i + 1 == columns.size()) text += "or ";
    text += columns[i].field;
  }
  return text;
}

}  // namespace

std::optional<repository::ListOrder> parseListOrder(
    http::Context& c, std::span<const repository::SortColumn> columns) {
  std::string sort = c.Query("sort").value_or("");
  std::string order = c.Query("order").value_or("");
  // Checked before `sort`, so a misspelt order is reported as such even when the sort field is
  // missing too.
  if (!order.empty() && order != "asc" && order != "desc") {
    response::BadRequest(c, "order must be asc or desc");
    return std::nullopt;
  }
  if (sort.empty()) {
    if (!order.empty()) {
      response::BadRequest(c, "order requires sort");
      return std::nullopt;
    }
    return repository::ListOrder{};
  }
  const repository::SortColumn* column =
      repository::FindSortColumn(columns, sort);
  if (column == nullptr) {
    response::BadRequest(c, "sort must be " + Choices(columns));
    return std::nullopt;
  }
  // An absent `order` leaves `descending` false, which is the documented default of asc.
  return repository::ListOrder{.column = column, .descending = order == "desc"};
}

std::optional<std::vector<int64_t>> parseIDList(http::Context& c,
                                                std::string_view name,
                                                size_t max_count) {
  std::string text = c.Query(name).value_or("");
  std::vector<int64_t> ids;
  // A view into `text`, which must stay alive and unchanged while the loop eats its way through
  // it.
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::optional<int64_t> id = ParseInt64(rest.substr(0, comma));
    // The last test catches a trailing comma: in "3," the comma is at 1, the final index, so the
    // list is refused although 3 parsed. An empty piece, as in "3,,5", already fails in
    // ParseInt64.
    if (!id || *id <= 0 || comma == rest.size() - 1) {
      ids.clear();
      break;
    }
    if (std::ranges::find(ids, *id) == ids.end()) ids.push_back(*id);
    // Repeats were dropped before this count, so "3,5,3" passes with a max_count of 2. Stopping at
    // the first id too many keeps a long query from growing the vector or the linear search
    // further.
    if (ids.size() > max_count || comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // A bad piece emptied `ids`, so empty ids with non-empty text mean a refusal. Empty text skips
  // this and returns an empty list.
  if (!text.empty() && (ids.empty() || ids.size() > max_count)) {
    response::BadRequest(
        c, fmt::format("{} must be 1 to {} positive ids separated by commas",
                       name, max_count));
    return std::nullopt;
  }
  return ids;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
  // from_chars takes a '-' but no '+'; a '+' must be followed by a digit so
  // that "+-5" stays invalid.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  int64_t value = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12a" converts 12 without an error but stops at the letter, while empty
  // text and a value beyond 64 bits set `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

bool checkLineLimits(http::Context& c, size_t lines,
                     const std::vector<int64_t>& quantities) {
  if (lines > model::kMaxOrderLines) {
    response::BadRequest(c,
                         fmt::format("items must not hold more than {} lines",
                                     model::kMaxOrderLines));
    return false;
  }
  for (int64_t quantity : quantities) {
    // Only the upper bound is checked; zero and negative quantities pass here.
    if (quantity > model::kMaxLineQuantity) {
      response::BadRequest(c,
                           fmt::format("quantity must not be greater than {}",
                                       model::kMaxLineQuantity));
      return false;
    }
  }
  return true;
}

std::vector<QueryParameter> PagingParameters(
    std::vector<QueryParameter> filters) {
  using Type = QueryParameter::Type;
  // No minimum or maximum is set, because a parameter with a rule is described as answering 400,
  // and ParsePaging never refuses.
  filters.push_back(
      {.name = "limit",
       .description = fmt::format(
           "Rows per page; a larger value means {}, and one that is not "
           "a positive integer means {}",
           kMaxPageLimit, kDefaultLimit),
       .type = Type::kInteger,
       .fallback = std::to_string(kDefaultLimit)});
  filters.push_back({.name = "offset",
                     .description =
                         "Rows to skip; a value that is not a non-negative "
                         "integer means 0",
                     .type = Type::kInteger,
                     .fallback = "0"});
  return filters;
}

std::vector<QueryParameter> SortedPagingParameters(
    std::span<const repository::SortColumn> columns,
    std::vector<QueryParameter> filters) {
  std::vector<std::string_view> fields;
  for (const repository::SortColumn& column : columns) {
    // These are views of the column names, so the names must outlive the returned description.
    fields.push_back(column.field);
  }
  filters.push_back({.name = "sort",
                     .description = "The column to sort by; the list's own "
                                    "order when absent",
                     .values = std::move(fields)});
  filters.push_back({.name = "order",
                     .description = "Direction of `sort`, which it needs",
                     .values = {"asc", "desc"},
                     .fallback = "asc"});
  return PagingParameters(std::move(filters));
}

Paging ParsePaging(const http::Context& c) {
  Paging paging;
  // 500 becomes 100, while 0, -3 and "abc" leave the 20 in place. A number too large for 64 bits
  // does not parse, so it also gives 20.
  if (std::optional<int64_t> limit = QueryInt64(c, "limit"); limit) {
    if (*limit > kMaxPageLimit) {
      paging.limit = kMaxPageLimit;
    } else if (*limit > 0) {
      paging.limit = *limit;
    }
  }
  if (std::optional<int64_t> offset = QueryInt64(c, "offset");
      offset && *offset >= 0) {
    paging.offset = *offset;
  }
  return paging;
}

std::optional<int64_t> organizationID(http::Context& c) {
  int64_t id = middleware::GetCurrentOrganizationID(c);
  if (id <= 0) {
    response::BadRequest(c, "请选择有效的公司");
    return std::nullopt;
  }
  return id;
}

std::optional<int64_t> pathID(http::Context& c) {
  return parsePositiveIDParam(c, "id", "invalid id");
}

std::optional<int64_t> parseIDParam(http::Context& c, std::string_view name,
                                    std::string_view message) {
  std::optional<int64_t> id = ParseInt64(c.Param(name));
  // Falls through on failure: `id` is empty then, which is what the caller tests.
  if (!id) response::BadRequest(c, message);
  return id;
}

std::optional<int64_t> parsePositiveIDParam(http::Context& c,
                                            std::string_view name,
                                            std::string_view message) {
  std::optional<int64_t> id = ParseInt64(c.Param(name));
  if (!id || *id <= 0) {
    response::BadRequest(c, message);
    return std::nullopt;
  }
  return id;
}

std::string userFacingServiceErrorMessage(const util::Error& err) {
  if (err.Is(service::ErrInsufficientStock)) return "库存不足";
  return err.text();
}

std::string OperatorName(const http::Context& c) {
  std::string name = middleware::GetCurrentUsername(c);
  return name.empty() ? "系统" : name;
}

}  // namespace handler
