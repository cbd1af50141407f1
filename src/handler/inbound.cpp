#include "model/inbound.h"

#include "handler/handler.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"

namespace handler {
namespace {

constexpr OrderTexts kInbound{
    .action = "inbound",
    .invalid_id = "invalid inbound order id",
    .not_found = "Inbound order not found",
    .created = "Inbound order created successfully",
    .deleted = "Inbound order deleted successfully",
};

}  // namespace

void Handler::ListInbound(http::Context& c) { ListOrders(c, inbound_service_); }

void Handler::GetInbound(http::Context& c) {
  GetOrder(c, inbound_service_, kInbound);
}

void Handler::CreateInbound(http::Context& c) {
  model::CreateInboundRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  CreateOrder<model::InboundOrder>(
      c, idempotency_keys_, stock_updates_, *organization_id, kInbound,
      [&](service::IdempotentCreation<model::InboundOrder>* idempotent) {
        return inbound_service_.Create(*organization_id, request,
                                       OperatorName(c), idempotent);
      });
}

// The stored operator stays: a change of a receipt names no operator.
void Handler::UpdateInbound(http::Context& c) {
  auto id = OrderID(c, kInbound);
  if (!id) return;
  model::UpdateInboundRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  AnswerOrderChanged(c, stock_updates_, *organization_id,
                     inbound_service_.Update(*organization_id, *id, request),
                     kInbound);
}

void Handler::DeleteInbound(http::Context& c) {
  DeleteOrder(c, inbound_service_, stock_updates_, kInbound);
}

void Handler::GetInboundByMaterial(http::Context& c) {
  OrdersByMaterial(c, inbound_service_, [&](int64_t organization, int64_t id) {
    return requireCompanyMaterial(c, organization, id);
  });
}

}  // namespace handler
