#pragma once

// What the API description says of one route beyond what its registration
// shows: the path, the method, the path parameters and what the middleware
// chain checks come from the route table itself (handler/openapi.h). Each
// handler's description sits next to the handler and names the records it
// binds and answers with, so the schemas come from their declarations:
//
//   RouteDoc docs::CreateMaterial() {
//     return {.operation = "CreateMaterial",
//             .summary = "Create a material",
//             .body = JsonBody<model::CreateMaterialRequest>(),
//             .answer = Data<model::Material>(201)};
//   }
//
// and the route table registers it with the route (handler/described_group.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/type_info.h"
#include "repository/list_order.h"
#include "response/paginated_data.h"

namespace handler {

// A query parameter as the handler reads it. A parameter with a rule
// (required, values, minimum or maximum) answers 400 when it is broken.
struct QueryParameter {
  enum class Type { kText, kInteger };

  std::string_view name{};
  std::string description{};
  Type type = Type::kText;
  bool required = false;
  std::vector<std::string_view> values{};  // the only ones taken
  std::optional<int64_t> minimum{};
  std::optional<int64_t> maximum{};
  std::string fallback{};  // what an absent one means, as query text

  bool HasRule() const {
    return required || !values.empty() || minimum || maximum;
  }
};

struct RequestBody {
  // The JSON record the handler binds; null when it reads no JSON body.
  const json::TypeInfo* record = nullptr;
  // A body that does not decode is taken as no body, not refused.
  bool optional = false;
  // The body's `items` are order lines, checked against the line limits
  // before anything is read (bindLines).
  bool order_lines = false;
  // The body's `rows` are a sheet's, at most model::kMaxImportRows of them
  // (checkImportRows).
  bool sheet_rows = false;
  // A multipart/form-data body with one file under this name.
  std::string_view form_file{};
};

struct Answer {
  enum class Form {
    kEnvelope,  // {"code":0,"message":...,"data":...}
    kJson,      // `data` as it is, not enveloped
    kHtml,
  };

  Form form = Form::kEnvelope;
  int status = 200;
  // The envelope's data (null when the answer carries none), or the JSON
  // answer itself (any JSON when null).
  const json::TypeInfo* data = nullptr;
};

struct RouteDoc {
  std::string_view operation{};  // the handler's name, unique
  // The group the route is listed under; by default the path's segment
  // after /api.
  std::string_view tag{};
  std::string_view summary{};
  std::string_view description{};
  std::vector<QueryParameter> query{};
  RequestBody body{};
  // The route books a creation once per Idempotency-Key header.
  bool idempotency_key = false;
  Answer answer{};
  // Other success statuses answered with the same data (a dry run's 200).
  std::vector<int> also_success{};
  // The record a 400 answer carries as data when the handler refuses the
  // body's content (a sheet's findings); null: 400 carries null data.
  const json::TypeInfo* refusal = nullptr;
  // Failure statuses the handler answers besides 500 and those its chain,
  // its path and query parameters and its body already imply (400, 401,
  // 403, 429).
  std::vector<int> errors{};
};

template <typename T>
RequestBody JsonBody() {
  return {.record = &json::TypeInfoOf<T>()};
}

// A body whose `items` are order lines, checked against the line limits
// before anything is read (bindLines).
template <typename T>
RequestBody OrderLinesBody() {
  return {.record = &json::TypeInfoOf<T>(), .order_lines = true};
}

// A body whose `rows` are a sheet's, bounded by checkImportRows.
template <typename T>
RequestBody SheetBody() {
  return {.record = &json::TypeInfoOf<T>(), .sheet_rows = true};
}

// The success envelope with a T as its data.
template <typename T>
Answer Data(int status = 200) {
  return {.status = status, .data = &json::TypeInfoOf<T>()};
}

// A page of Ts: items, limit, offset, total, has_more.
template <typename T>
Answer Page() {
  return Data<response::PaginatedData<T>>();
}

// The success envelope with null data.
inline Answer NoData(int status = 200) { return {.status = status}; }

// `filters`, then the `limit` and `offset` of every paged list
// (ParsePaging).
std::vector<QueryParameter> PagingParameters(
    std::vector<QueryParameter> filters = {});

// The same for a list that also sorts by one of `columns` (parseListOrder):
// `filters`, `sort` and `order`, then `limit` and `offset`.
std::vector<QueryParameter> SortedPagingParameters(
    std::span<const repository::SortColumn> columns,
    std::vector<QueryParameter> filters = {});

}  // namespace handler
