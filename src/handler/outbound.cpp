#include "model/outbound.h"

#include <utility>

#include "handler/handler.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"
#include "response/response.h"
#include "service/stock_update_publisher.h"

namespace handler {
namespace {

constexpr OrderTexts kOutbound{.invalid_id = "invalid outbound order id",
                               .not_found = "Outbound order not found"};

}  // namespace

void Handler::ListOutbound(http::Context& c) {
  ListOrders(c, outbound_service_);
}

void Handler::GetOutbound(http::Context& c) {
  GetOrder(c, outbound_service_, kOutbound);
}

void Handler::CreateOutbound(http::Context& c) {
  model::CreateOutboundRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order =
      outbound_service_.Create(*organization_id, request, OperatorName(c));
  if (!order) {
    AnswerOrderError(c, order.error(), kOutbound);
    return;
  }
  service::BroadcastStockUpdate(stock_updates_, *organization_id, "outbound",
                                order->ID, *order);
  response::Created(c, "Outbound order created successfully", *order);
}

// Whoever changes an issue becomes its operator and handler.
void Handler::UpdateOutbound(http::Context& c) {
  auto id = OrderID(c, kOutbound);
  if (!id) return;
  model::UpdateOutboundRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order = outbound_service_.Update(*organization_id, *id,
                                        std::move(request), OperatorName(c));
  if (!order) {
    AnswerOrderError(c, order.error(), kOutbound);
    return;
  }
  service::BroadcastStockUpdate(stock_updates_, *organization_id, "outbound",
                                order->ID, *order);
  response::Success(c, *order);
}

void Handler::DeleteOutbound(http::Context& c) {
  DeleteOrder(c, outbound_service_, kOutbound,
              "Outbound order deleted successfully");
}

void Handler::GetOutboundByMaterial(http::Context& c) {
  auto material_id = parseIDParam(c, "materialId", "invalid material id");
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (!requireCompanyMaterial(c, *organization_id, *material_id)) return;
  auto records =
      outbound_service_.GetByMaterialID(*organization_id, *material_id);
  if (!records) {
    response::InternalError(c, records.error().text());
    return;
  }
  response::Success(c, *records);
}

}  // namespace handler
