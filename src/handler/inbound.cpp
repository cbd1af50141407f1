#include "model/inbound.h"

#include "handler/handler.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"
#include "response/response.h"
#include "service/stock_update_publisher.h"

namespace handler {
namespace {

constexpr OrderTexts kInbound{.invalid_id = "invalid inbound order id",
                              .not_found = "Inbound order not found"};

}  // namespace

void Handler::ListInbound(http::Context& c) { ListOrders(c, inbound_service_); }

void Handler::GetInbound(http::Context& c) {
  GetOrder(c, inbound_service_, kInbound);
}

void Handler::CreateInbound(http::Context& c) {
  model::CreateInboundRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order =
      inbound_service_.Create(*organization_id, request, OperatorName(c));
  if (!order) {
    AnswerOrderError(c, order.error(), kInbound);
    return;
  }
  service::BroadcastStockUpdate(stock_updates_, *organization_id, "inbound",
                                order->ID, *order);
  response::Created(c, "Inbound order created successfully", *order);
}

// The stored operator stays: a change of a receipt names no operator.
void Handler::UpdateInbound(http::Context& c) {
  auto id = OrderID(c, kInbound);
  if (!id) return;
  model::UpdateInboundRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order = inbound_service_.Update(*organization_id, *id, request);
  if (!order) {
    AnswerOrderError(c, order.error(), kInbound);
    return;
  }
  service::BroadcastStockUpdate(stock_updates_, *organization_id, "inbound",
                                order->ID, *order);
  response::Success(c, *order);
}

void Handler::DeleteInbound(http::Context& c) {
  DeleteOrder(c, inbound_service_, kInbound,
              "Inbound order deleted successfully");
}

void Handler::GetInboundByMaterial(http::Context& c) {
  auto material_id = parseIDParam(c, "materialId", "invalid material id");
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (!requireCompanyMaterial(c, *organization_id, *material_id)) return;
  auto records =
      inbound_service_.GetByMaterialID(*organization_id, *material_id);
  if (!records) {
    response::InternalError(c, records.error().text());
    return;
  }
  response::Success(c, *records);
}

}  // namespace handler
