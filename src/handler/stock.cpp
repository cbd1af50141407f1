/*
 * Answers the stock requests of one organization: stock on hand, balances per location, the
 * low-stock list and its threshold, and the ledgers. A handler collects its inputs step by step
 * and then calls stock_service_ with the organization id or with a scope resolved from it. An
 * empty optional from a helper, or false from requireStockMaterial, ends the handler at once
 * without a further answer, because the helper was given the context to answer on. Each docs
 * function describes the route of the handler with the same name, so the two have to change
 * together.
 */
#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "json/record.h"
#include "response/response.h"
#include "service/errors.h"
#include "service/inventory_scope.h"
#include "util/decimal.h"

namespace handler {
namespace {

struct UpdateWarningStockRequest {
  util::Decimal WarningStock;   // absent: 0
  std::optional<bool> Enabled;  // absent: true
};
// Boost.Describe exposes just the members named in this list, so a field added to the struct has
// to be added here as well before code that walks the description can see it.
BOOST_DESCRIBE_STRUCT(UpdateWarningStockRequest, (), (WarningStock, Enabled))
constexpr auto JsonRecord(const UpdateWarningStockRequest*) {
  // The unnamed pointer parameter carries no data; it is there so that overload resolution can
  // pick this function by request type.
  return json::Record("UpdateWarningStockRequest");
}

// Thresholds are stored as DECIMAL(20,6); a value that would not fit is
// refused rather than rounded or failed by the database.
bool FitsThresholdColumn(const util::Decimal& value) {
  // DECIMAL(20,6) leaves 20 - 6 = 14 digits before the point, so 99999999999999.999999 is the
  // largest value that passes and 10^14 is the first whole number that does not. There is no lower
  // bound here: a negative value can pass, so the caller has to refuse it separately.
  static const util::Decimal kLimit =
      *util::Decimal::Parse("100000000000000");  // 10^14
  return value.scale() <= 6 && value < kLimit;
}

std::optional<int64_t> MaterialID(http::Context& c) {
  return parseIDParam(c, "materialId", "invalid material id");
}

}  // namespace

// The material must be the organization's (any status); answers 404 or 500
// and returns false otherwise.
bool Handler::requireStockMaterial(http::Context& c, int64_t organizationID,
                                   int64_t materialID) {
  auto exists = stock_service_.MaterialExists(organizationID, materialID);
  // The result has two layers. An empty one means the lookup itself failed, while a false inside
  // it means the lookup ran and found no such material. The layers have to be tested in this
  // order, since *exists may be read only when there is a value.
  if (!exists) {
    response::InternalError(c, exists.error().text());
    return false;
  }
  if (!*exists) {
    response::NotFound(c, "Material not found");
    return false;
  }
  return true;
}

RouteDoc docs::ListStock() {
  return {
      .operation = "ListStock",
      .summary = "Stock on hand per material, with its low-stock state",
      .query = SortedPagingParameters(
          service::kStockSortColumns,
          {{.name = "search", .description = "Part of a code or name"},
           {.name = "category", .description = "Code of a major category"}}),
      .answer = Page<model::Stock>()};
}

void Handler::ListStock(http::Context& c) {
  auto order = parseListOrder(c, service::kStockSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // A missing search or category goes on as an empty string, so the service cannot tell an absent
  // filter from one sent empty.
  AnswerPage(c,
             stock_service_.GetAllStock(*organization_id,
                                        c.Query("search").value_or(""),
                                        c.Query("category").value_or(""),
                                        paging.limit, paging.offset, *order),
             paging);
}

RouteDoc docs::GetStock() {
  return {.operation = "GetStock",
          .summary = "One material's stock",
          .answer = Data<model::Stock>(),
          .errors = {404}};
}

void Handler::GetStock(http::Context& c) {
  auto material_id = MaterialID(c);
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto stock = stock_service_.GetByMaterialID(*organization_id, *material_id);
  if (!stock) {
    // There is no requireStockMaterial call before this lookup: the lookup reports a missing
    // material itself, and this branch keeps that 404 apart from real failures, which become 500.
    if (stock.error().Is(service::ErrNotFound)) {
      response::NotFound(c, "Material not found");
    } else {
      response::InternalError(c, stock.error().text());
    }
    return;
  }
  response::Success(c, *stock);
}

RouteDoc docs::GetInventoryBalanceDetails() {
  return {.operation = "GetInventoryBalanceDetails",
          .summary = "One material's balances per warehouse location",
          .answer = Data<std::vector<model::InventoryBalanceDetail>>(),
          .errors = {404}};
}

void Handler::GetInventoryBalanceDetails(http::Context& c) {
  auto material_id = MaterialID(c);
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // Checked first so that an unknown material is answered with 404. The lookup below has no
  // not-found case of its own: whatever error it returns becomes 500.
  if (!requireStockMaterial(c, *organization_id, *material_id)) return;
  auto details =
      stock_service_.GetInventoryBalanceDetails(*organization_id, *material_id);
  if (!details) {
    response::InternalError(c, details.error().text());
    return;
  }
  response::Success(c, *details);
}

RouteDoc docs::GetWarningStock() {
  return {.operation = "GetWarningStock",
          .summary = "Materials at or below their low-stock threshold",
          .query = SortedPagingParameters(service::kStockSortColumns),
          .answer = Page<model::Stock>()};
}

void Handler::GetWarningStock(http::Context& c) {
  auto order = parseListOrder(c, service::kStockSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // Which materials count as low is decided by the service, not here. Limit, offset and order go
  // along with the call, and AnswerPage gets the paging again for the answer.
  AnswerPage(c,
             stock_service_.GetWarningStock(*organization_id, paging.limit,
                                            paging.offset, *order),
             paging);
}

// The limits in the description are also written in FitsThresholdColumn and in the refusal text of
// the handler, so a new limit means changing all three. The 404 comes from requireStockMaterial
// and the 409 from an unavailable inventory scope.
RouteDoc docs::UpdateWarningStock() {
  return {.operation = "UpdateWarningStock",
          .summary = "Set a material's low-stock threshold",
          .description =
              "warning_stock from 0 to below 10^14 with at most "
              "6 decimal places; enabled defaults to true.",
          .body = JsonBody<UpdateWarningStockRequest>(),
          .answer = NoData(),
          .errors = {404, 409}};
}

// The threshold is checked before the material is looked up, so a negative value is answered with
// 400 even if the material does not exist. The write comes last, after every check has passed.
void Handler::UpdateWarningStock(http::Context& c) {
  auto material_id = MaterialID(c);
  if (!material_id) return;
  UpdateWarningStockRequest request;
  if (!bind(c, request)) return;
  if (request.WarningStock.IsNegative()) {
    response::BadRequest(c, "warning_stock must be greater than or equal to 0");
    return;
  }
  if (!FitsThresholdColumn(request.WarningStock)) {
    response::BadRequest(c,
                         "warning_stock must be below 100000000000000 with at "
                         "most 6 decimal places");
    return;
  }
  // Absent fields are filled in, not left as stored: a body with just a threshold of 5 passes on 5
  // and true, and a body with just enabled set to false passes on 0 and false.
  bool enabled = request.Enabled.value_or(true);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (!requireStockMaterial(c, *organization_id, *material_id)) return;
  auto scope =
      inventory_scope_resolver_.ResolveInventoryScope(*organization_id, true);
  if (!scope) {
    // An unavailable scope is a state the client is told about as a conflict; other resolver
    // errors are answered as 500.
    if (scope.error().Is(service::ErrInventoryScopeUnavailable)) {
      response::Error(c, 409, scope.error().text());
    } else {
      response::InternalError(c, scope.error().text());
    }
    return;
  }
  if (auto updated = stock_service_.UpdateWarningStock(
          *scope, *material_id, request.WarningStock, enabled);
      !updated) {
    response::InternalError(c, updated.error().text());
    return;
  }
  response::SuccessWithMessage(c, "Stock warning updated successfully");
}

RouteDoc docs::GetStockLogs() {
  return {.operation = "GetStockLogs",
          .summary =
              "One material's ledger, newest first, with running "
              "balances",
          .query = PagingParameters(),
          .answer = Page<model::StockLogResponse>(),
          .errors = {404}};
}

void Handler::GetStockLogs(http::Context& c) {
  auto material_id = MaterialID(c);
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (!requireStockMaterial(c, *organization_id, *material_id)) return;
  // ParsePaging returns a plain value, so it has no failure to handle here. No sort order is read
  // either, as the ledger has a fixed one.
  Paging paging = ParsePaging(c);
  AnswerPage(c,
             stock_service_.GetLogsByMaterialID(*organization_id, *material_id,
                                                paging.limit, paging.offset),
             paging);
}

RouteDoc docs::GetAllStockLogs() {
  return {.operation = "GetAllStockLogs",
          .summary =
              "The organization's ledger, newest first, with running "
              "balances",
          .query = PagingParameters(),
          .answer = Page<model::StockLogResponse>()};
}

void Handler::GetAllStockLogs(http::Context& c) {
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // No material is involved, so requireStockMaterial is not needed and the organization id alone
  // bounds the result.
  AnswerPage(
      c,
      stock_service_.GetAllLogs(*organization_id, paging.limit, paging.offset),
      paging);
}

}  // namespace handler
