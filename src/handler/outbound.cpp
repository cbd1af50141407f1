#include "model/outbound.h"

#include <utility>

#include "handler/handler.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"

namespace handler {
namespace {

constexpr OrderTexts kOutbound{
    .action = "outbound",
    .invalid_id = "invalid outbound order id",
    .not_found = "Outbound order not found",
    .created = "Outbound order created successfully",
    .deleted = "Outbound order deleted successfully",
};

}  // namespace

void Handler::ListOutbound(http::Context& c) {
  ListOrders(c, outbound_service_);
}

void Handler::GetOutbound(http::Context& c) {
  GetOrder(c, outbound_service_, kOutbound);
}

// The body's handler is ignored: the acting user handles the issue.
void Handler::CreateOutbound(http::Context& c) {
  model::CreateOutboundRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  CreateOrder<model::OutboundOrder>(
      c, idempotency_keys_, stock_updates_, *organization_id, kOutbound,
      [&](service::IdempotentCreation<model::OutboundOrder>* idempotent) {
        return outbound_service_.Create(*organization_id, request,
                                        OperatorName(c), idempotent);
      });
}

// Whoever changes an issue becomes its operator and handler.
void Handler::UpdateOutbound(http::Context& c) {
  auto id = OrderID(c, kOutbound);
  if (!id) return;
  model::UpdateOutboundRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  AnswerOrderChanged(
      c, stock_updates_, *organization_id,
      outbound_service_.Update(*organization_id, *id, std::move(request),
                               OperatorName(c)),
      kOutbound);
}

void Handler::DeleteOutbound(http::Context& c) {
  DeleteOrder(c, outbound_service_, stock_updates_, kOutbound);
}

void Handler::GetOutboundByMaterial(http::Context& c) {
  OrdersByMaterial(c, outbound_service_, [&](int64_t organization, int64_t id) {
    return requireCompanyMaterial(c, organization, id);
  });
}

}  // namespace handler
