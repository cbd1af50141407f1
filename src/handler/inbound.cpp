/*
 * Serves the receipt routes and pairs them with their entries in the API description. Listing,
 * reading, changing and deleting go through order helpers that take the service and, where needed,
 * the texts in kInbound. The opening stock import has its own path: it plans the sheet, and books
 * the plan only if no row was refused and the request is no dry run. Creating and importing pass
 * through the idempotency keys; updates and deletions do not.
 */
#include "model/inbound.h"

#include "handler/handler.h"
#include "handler/import_answers.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "model/opening_stock.h"

namespace handler {
namespace {

// The wording the shared order helpers use for receipts. The 404 for an unknown material does not
// come from here but from requireCompanyMaterial.
constexpr OrderTexts kInbound{
    .invalid_id = "invalid inbound order id",
    .not_found = "Inbound order not found",
    .created = "Inbound order created successfully",
    .deleted = "Inbound order deleted successfully",
};

}  // namespace

RouteDoc docs::ListInbound() {
  // The sortable columns are taken from the service, so the description follows when kSortColumns
  // changes.
  return {.operation = "ListInbound",
          .summary = "Receipts, newest first, without their lines",
          .query = SortedPagingParameters(
              service::InboundService::kSortColumns,
              {{.name = "search",
                .description = "Part of the handler or supplier"}}),
          .answer = Page<model::InboundOrder>()};
}

void Handler::ListInbound(http::Context& c) { ListOrders(c, inbound_service_); }

RouteDoc docs::GetInbound() {
  return {.operation = "GetInbound",
          .summary = "One receipt with its lines",
          .answer = Data<model::InboundOrder>(),
          .errors = {404}};
}

void Handler::GetInbound(http::Context& c) {
  GetOrder(c, inbound_service_, kInbound);
}

RouteDoc docs::CreateInbound() {
  return {.operation = "CreateInbound",
          .summary = "Receive goods",
          .description =
              "Raises the balances of the organization's "
              "warehouse location and writes the ledger in one "
              "transaction; a line's warning_stock sets the "
              "material's low-stock threshold.",
          .body = OrderLinesBody<model::CreateInboundRequest>(),
          .idempotency_key = true,
          .answer = Data<model::InboundOrder>(201)};
}

void Handler::CreateInbound(http::Context& c) {
  model::CreateInboundRequest request;
  // The body is checked before the organization is resolved and before the key is handed on, so a
  // refused body never reaches the service.
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  CreateOrder<model::InboundOrder>(
      c, idempotency_keys_, *organization_id, kInbound,
      [&](service::IdempotentCreation<model::InboundOrder>* idempotent) {
        return inbound_service_.Create(*organization_id, request,
                                       OperatorName(c), idempotent);
      });
}

RouteDoc docs::UpdateInbound() {
  return {.operation = "UpdateInbound",
          .summary = "Correct a receipt: its lines are replaced",
          .body = OrderLinesBody<model::UpdateInboundRequest>(),
          .answer = Data<model::InboundOrder>(),
          .errors = {404, 409}};
}

// The stored operator stays: a change of a receipt names no operator.
void Handler::UpdateInbound(http::Context& c) {
  auto id = OrderID(c, kInbound);
  if (!id) return;
  model::UpdateInboundRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  AnswerOrderChanged(c, inbound_service_.Update(*organization_id, *id, request),
                     kInbound);
}

RouteDoc docs::DeleteInbound() {
  return {.operation = "DeleteInbound",
          .summary = "Delete a receipt and take its goods back out",
          .answer = NoData(),
          .errors = {404, 409}};
}

void Handler::DeleteInbound(http::Context& c) {
  DeleteOrder(c, inbound_service_, kInbound);
}

RouteDoc docs::GetInboundByMaterial() {
  return {.operation = "GetInboundByMaterial",
          .summary = "One material's receipt lines",
          .answer = Data<std::vector<model::InboundRecord>>(),
          .errors = {404}};
}

RouteDoc docs::ImportOpeningStock() {
  // The answers mirror AnswerImportVerdict: 201 for a booked sheet, 200 for a dry run without
  // findings, and 400 carrying the same result type as data, which is why `refusal` names it.
  return {.operation = "ImportOpeningStock",
          .summary = "Book a sheet of opening balances as receipts",
          .description =
              "Every row is checked first; a sheet with refused rows books "
              "nothing and answers 400 with the findings as data. The rows "
              "become receipts of at most 500 lines in one transaction. With "
              "dry_run true nothing is booked and a sheet without findings "
              "answers 200.",
          .body = SheetBody<model::OpeningStockRequest>(),
          .idempotency_key = true,
          .answer = Data<model::OpeningStockResult>(201),
          .also_success = {200},
          .refusal = &json::TypeInfoOf<model::OpeningStockResult>(),
          .errors = {409}};
}

// One key books the whole sheet once; a dry run neither uses nor stores
// it, so a preview and the booking may share it.
void Handler::ImportOpeningStock(http::Context& c) {
  model::OpeningStockRequest request;
  if (!bind(c, request, model::kImportParseLimits)) return;
  // Counted before either branch, so an oversized sheet is refused in a dry run too, and without
  // planning.
  if (!checkImportRows(c, request.Rows->size())) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // This branch must return before the key is read. The key's hash covers the body, in which
  // dry_run differs, so a preview that claimed the key would make the later booking look like
  // another request and answer 422.
  if (request.DryRun) {
    auto plan =
        opening_stock_service_.Plan(*organization_id, *request.Rows, true);
    if (!plan) {
      AnswerOrderError(c, plan.error(), kInbound);
      return;
    }
    // The empty text would be used only for a 201, which a verdict marked as a dry run does not
    // reach: it answers 400 with findings and 200 without.
    AnswerImportVerdict(c, plan->verdict, "");
    return;
  }
  ImportIdempotently<model::OpeningStockResult>(
      c, idempotency_keys_, *organization_id,
      "Opening stock booked successfully",
      [&](service::IdempotentCreation<model::OpeningStockResult>* idempotent)
          -> util::Result<model::OpeningStockResult> {
        // Planning happens inside the callback, after the lookup of a stored answer, so a repeated
        // upload is answered from the store without being planned or booked again.
        auto plan =
            opening_stock_service_.Plan(*organization_id, *request.Rows, false);
        if (!plan) return util::Unexpected(plan.error());
        // Refused rows are returned as a value, not as an error. ImportIdempotently recognizes
        // them by the non-empty Errors, ends the keyed creation with an error of its own and
        // answers 400 with this verdict. Book must not run for such a plan.
        if (!plan->verdict.Errors.empty()) return std::move(plan->verdict);
        // Book gets the plan checked just above, along with the idempotent pointer, which is null
        // when the request has no key.
        return opening_stock_service_.Book(*organization_id, *plan,
                                           OperatorName(c), idempotent);
      },
      [&](const util::Error& err) { AnswerOrderError(c, err, kInbound); });
}

void Handler::GetInboundByMaterial(http::Context& c) {
  // The guard is a private member, so it is passed as a lambda that captures this. When it returns
  // false it has already answered 404 or 500, and nothing more may be written.
  OrdersByMaterial(c, inbound_service_, [&](int64_t organization, int64_t id) {
    return requireCompanyMaterial(c, organization, id);
  });
}

}  // namespace handler
