/*
 * Describes outbound orders to OrderStore, which builds its SQL from the names here and reaches
 * the record fields through the member pointers. The names are formatted straight into the
 * statements, so they must remain fixed identifiers and never carry input.
 */
#pragma once

#include <string_view>
#include <vector>

#include "database/param.h"
#include "model/inventory.h"
#include "model/outbound.h"
#include "repository/order_store.h"

namespace repository {

struct OutboundTable {
  using Order = model::OutboundOrder;
  using Item = model::OutboundItem;
  using Record = model::OutboundRecord;

  static constexpr std::string_view kPrefix = model::kOrderPrefixOutbound;
  static constexpr std::string_view kOrders = "outbound_orders";
  static constexpr std::string_view kItems = "outbound_items";
  static constexpr std::string_view kOrderKey = "outbound_order_id";
  static constexpr std::string_view kNumber = "outbound_no";
  static constexpr std::string_view kDate = "outbound_date";
  static constexpr std::string_view kParty = "receiver";
  // Each pointer must name the field that belongs to its column above: OrderStore binds and scans
  // kDate through kOrderDate and kParty through kOrderParty.
  static constexpr auto kOrderNumber = &Order::OutboundNo;
  static constexpr auto kOrderDate = &Order::OutboundDate;
  static constexpr auto kOrderParty = &Order::Receiver;
  static constexpr auto kItemOrder = &Item::OutboundOrderID;
  static constexpr auto kRecordOrder = &Record::OutboundID;
  static constexpr auto kRecordParty = &Record::Receiver;
  static constexpr auto kRecordNumber = &Record::OutboundNo;

  // Whoever changes the order becomes its operator and handler.
  static constexpr std::string_view kHeaderAssignments =
      "operator = ?, handler = ?, receiver = ?, remark = ?";
  // One value per placeholder in kHeaderAssignments, in the same order; UpdateTx appends the
  // organization and order ids for the WHERE after them.
  static std::vector<database::Param> HeaderValues(
      const model::UpdateOutboundRequest& req) {
    return {req.Operator, req.Handler, req.Receiver, req.Remark};
  }
};

using OutboundRepo = OrderStore<OutboundTable>;

}  // namespace repository
