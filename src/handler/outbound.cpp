/*
 * Serves the issue routes by feeding outbound_service_ and the texts in kOutbound to the shared
 * templates of order_answers.h. The reads and the delete pass straight through. Create and update
 * first bind the body and settle the organization, then call the service and let the templates
 * answer its result. The docs functions describe the handlers they precede and have to change with
 * them.
 */
#include "model/outbound.h"

#include <utility>

#include "handler/handler.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"

namespace handler {
namespace {

// There is no text for an update: AnswerOrderChanged answers with the changed order alone.
constexpr OrderTexts kOutbound{
    .invalid_id = "invalid outbound order id",
    .not_found = "Outbound order not found",
    .created = "Outbound order created successfully",
    .deleted = "Outbound order deleted successfully",
};

}  // namespace

RouteDoc docs::ListOutbound() {
  // ListOrders parses `sort` against the same kSortColumns, so a column added there is both
  // accepted and described.
  return {.operation = "ListOutbound",
          .summary = "Issues, newest first, without their lines",
          .query = SortedPagingParameters(
              service::OutboundService::kSortColumns,
              {{.name = "search",
                .description = "Part of the handler or receiver"}}),
          .answer = Page<model::OutboundOrder>()};
}

void Handler::ListOutbound(http::Context& c) {
  ListOrders(c, outbound_service_);
}

RouteDoc docs::GetOutbound() {
  return {.operation = "GetOutbound",
          .summary = "One issue with its lines",
          .answer = Data<model::OutboundOrder>(),
          .errors = {404}};
}

void Handler::GetOutbound(http::Context& c) {
  GetOrder(c, outbound_service_, kOutbound);
}

RouteDoc docs::CreateOutbound() {
  // The 201 has to equal the status CreateOrder passes to CreateIdempotently; nothing ties the two
  // together.
  return {.operation = "CreateOutbound",
          .summary = "Issue goods",
          .description =
              "Lowers the balances and writes the ledger in one "
              "transaction; a line beyond the stock on hand "
              "refuses the whole order (400 \"库存不足\").",
          .body = OrderLinesBody<model::CreateOutboundRequest>(),
          .idempotency_key = true,
          .answer = Data<model::OutboundOrder>(201)};
}

// The body's handler is ignored: the acting user handles the issue.
void Handler::CreateOutbound(http::Context& c) {
  model::CreateOutboundRequest request;
  // Line limits are checked before the idempotency keys or the service are reached, so an
  // oversized order never gets that far.
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  CreateOrder<model::OutboundOrder>(
      c, idempotency_keys_, *organization_id, kOutbound,
      [&](service::IdempotentCreation<model::OutboundOrder>* idempotent) {
        // The lambda holds `request`, `organization_id` and `c` by reference, so it must not be
        // kept beyond this handler.
        return outbound_service_.Create(*organization_id, request,
                                        OperatorName(c), idempotent);
      });
}

RouteDoc docs::UpdateOutbound() {
  return {.operation = "UpdateOutbound",
          .summary = "Correct an issue: its lines are replaced",
          .body = OrderLinesBody<model::UpdateOutboundRequest>(),
          .answer = Data<model::OutboundOrder>(),
          .errors = {404, 409}};
}

// Whoever changes an issue becomes its operator and handler.
void Handler::UpdateOutbound(http::Context& c) {
  auto id = OrderID(c, kOutbound);
  if (!id) return;
  model::UpdateOutboundRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // `request` is moved into the service here and must not be read afterwards.
  AnswerOrderChanged(
      c,
      outbound_service_.Update(*organization_id, *id, std::move(request),
                               OperatorName(c)),
      kOutbound);
}

RouteDoc docs::DeleteOutbound() {
  return {.operation = "DeleteOutbound",
          .summary = "Delete an issue and put its goods back",
          .answer = NoData(),
          .errors = {404, 409}};
}

void Handler::DeleteOutbound(http::Context& c) {
  DeleteOrder(c, outbound_service_, kOutbound);
}

RouteDoc docs::GetOutboundByMaterial() {
  return {.operation = "GetOutboundByMaterial",
          .summary = "One material's issue lines",
          .answer = Data<std::vector<model::OutboundRecord>>(),
          .errors = {404}};
}

void Handler::GetOutboundByMaterial(http::Context& c) {
  // OrdersByMaterial itself fails only with 400 or 500, so the documented 404 comes from this
  // guard, which runs before the lines are read.
  OrdersByMaterial(c, outbound_service_, [&](int64_t organization, int64_t id) {
    return requireCompanyMaterial(c, organization, id);
  });
}

}  // namespace handler
