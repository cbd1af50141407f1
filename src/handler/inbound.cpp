#include "model/inbound.h"

#include <optional>

#include "handler/handler.h"
#include "handler/import_answers.h"
#include "handler/order_answers.h"
#include "handler/request_helpers.h"
#include "model/opening_stock.h"

namespace handler {
namespace {

constexpr OrderTexts kInbound{
    .action = "inbound",
    .invalid_id = "invalid inbound order id",
    .not_found = "Inbound order not found",
    .created = "Inbound order created successfully",
    .deleted = "Inbound order deleted successfully",
};

// Some rows of an opening balance were refused: answered with the verdict.
constexpr util::ErrorKind errRowsRefused{"rows refused"};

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

// One key books the whole sheet once; a dry run neither uses nor stores
// it, so a preview and the booking may share it.
void Handler::ImportOpeningStock(http::Context& c) {
  model::OpeningStockRequest request;
  if (!bind(c, request, model::kImportParseLimits)) return;
  if (!checkImportRows(c, request.Rows->size())) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (request.DryRun) {
    auto plan =
        opening_stock_service_.Plan(*organization_id, *request.Rows, true);
    if (!plan) {
      AnswerOrderError(c, plan.error(), kInbound);
      return;
    }
    AnswerImportVerdict(c, plan->verdict, "");
    return;
  }
  constexpr std::string_view kBooked = "Opening stock booked successfully";
  std::optional<model::OpeningStockResult> refused;
  CreateIdempotently<model::OpeningStockResult>(
      c, idempotency_keys_, *organization_id, 201, kBooked,
      [&](service::IdempotentCreation<model::OpeningStockResult>* idempotent)
          -> util::Result<model::OpeningStockResult> {
        auto plan =
            opening_stock_service_.Plan(*organization_id, *request.Rows, false);
        if (!plan) return util::Unexpected(plan.error());
        if (!plan->verdict.Errors.empty()) {
          refused = std::move(plan->verdict);
          return util::Unexpected(util::Error(errRowsRefused));
        }
        return opening_stock_service_.Book(*organization_id, *plan,
                                           OperatorName(c), idempotent);
      },
      [&](const model::OpeningStockResult& booked) {
        for (const model::InboundOrder& order : booked.Booked) {
          service::BroadcastStockUpdate(stock_updates_, *organization_id,
                                        kInbound.action, order.ID, order);
        }
      },
      [&](const util::Error& err) {
        if (refused) {
          AnswerImportVerdict(c, *refused, kBooked);
        } else {
          AnswerOrderError(c, err, kInbound);
        }
      });
}

void Handler::GetInboundByMaterial(http::Context& c) {
  OrdersByMaterial(c, inbound_service_, [&](int64_t organization, int64_t id) {
    return requireCompanyMaterial(c, organization, id);
  });
}

}  // namespace handler
