#pragma once

// Request conventions shared by the handlers. Helpers that can fail answer
// the request themselves (400) and return nullopt or false, so a handler
// just returns:
//
//   auto organization_id = organizationID(c);
//   if (!organization_id) return;
//   CreateInboundRequest request;
//   if (!bind(c, request)) return;

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"
#include "json/binder.h"
#include "repository/list_order.h"
#include "response/response.h"
#include "util/error.h"

namespace handler {

// The largest page a list answers.
inline constexpr int64_t kMaxPageLimit = 100;

struct Paging {
  int64_t limit = 20;
  int64_t offset = 0;
};

// `limit` (default 20, at most 100) and `offset` (default 0) from the query;
// values that do not parse or are out of range fall back, never fail.
Paging ParsePaging(const http::Context& c);

// `sort` (a field of `columns`) and `order` (asc, the default, or desc)
// from the query; both absent or empty keep the list's default order.
// Answers 400 for a field the list cannot sort by, another order, or an
// order without a field.
std::optional<repository::ListOrder> parseListOrder(
    http::Context& c, std::span<const repository::SortColumn> columns);

// The query parameter `name` as a comma-separated list of 1 to `max_count`
// positive ids in the order given, repeats dropped; empty when the parameter
// is absent or empty. Answers 400 and returns nullopt for anything else.
std::optional<std::vector<int64_t>> parseIDList(http::Context& c,
                                                std::string_view name,
                                                size_t max_count);

// A base-10 signed 64-bit integer: an optional sign and digits, nothing else.
std::optional<int64_t> ParseInt64(std::string_view text);

// The organization the request acts in, set by the organization middleware;
// answers 400 "请选择有效的公司" when missing or not positive.
std::optional<int64_t> organizationID(http::Context& c);

// The path parameter `id`; answers 400 "invalid id" unless it is a positive
// integer.
std::optional<int64_t> pathID(http::Context& c);

// The path parameter `name`; answers 400 `message` unless it is an integer.
// Zero and negative ids pass on (the service then finds nothing).
std::optional<int64_t> parseIDParam(http::Context& c, std::string_view name,
                                    std::string_view message);

// Like parseIDParam, but zero and negative ids are refused too.
std::optional<int64_t> parsePositiveIDParam(http::Context& c,
                                            std::string_view name,
                                            std::string_view message);

// Decodes and validates the body into `request`; answers 400 with the
// decoding or validation text on failure.
template <typename T>
bool bind(http::Context& c, T& request,
          json::ParseLimits limits = json::ParseLimits{}) {
  if (util::Status bound = json::Bind(c.body(), request, limits); !bound) {
    response::BadRequest(c, bound.error().text());
    return false;
  }
  return true;
}

// Answers 400 and returns false when an order's or request's lines exceed
// what one request may book: more lines than model::kMaxOrderLines, or a
// quantity the quantity columns cannot hold.
bool checkLineLimits(http::Context& c, size_t lines,
                     const std::vector<int64_t>& quantities);

// bind() for a body with `Items`, then checkLineLimits() on them, before
// anything is read from the database.
template <typename T>
bool bindLines(http::Context& c, T& request) {
  if (!bind(c, request)) return false;
  std::vector<int64_t> quantities;
  for (const auto& line : *request.Items) quantities.push_back(line.Quantity);
  return checkLineLimits(c, request.Items->size(), quantities);
}

// The paged answer of a list, or 500 with the error's text.
template <typename Page>
void AnswerPage(http::Context& c, util::Result<Page> page,
                const Paging& paging) {
  if (!page) {
    response::InternalError(c, page.error().text());
    return;
  }
  response::PaginatedSuccess(c, std::move(page->Items), paging.limit,
                             paging.offset, page->Total);
}

// "库存不足" when `err` is or wraps the stock service's
// ErrInsufficientStock, else the error's own text.
std::string userFacingServiceErrorMessage(const util::Error& err);

// Who acts, for change records: the user name from the context, or "系统".
std::string OperatorName(const http::Context& c);

}  // namespace handler
