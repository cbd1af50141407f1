/*
 * Describes inbound orders to the generic OrderStore, which InboundRepo instantiates with
 * InboundTable. The struct holds no state: it names the model types, the SQL tables and columns,
 * and the model fields that go with them, so column names and member pointers have to change
 * together.
 */
#pragma once

#include <string_view>
#include <vector>

#include "database/param.h"
#include "model/inbound.h"
#include "model/inventory.h"
#include "repository/order_store.h"

namespace repository {

struct InboundTable {
  using Order = model::InboundOrder;
  using Item = model::InboundItem;
  using Record = model::InboundRecord;

  static constexpr std::string_view kPrefix = model::kOrderPrefixInbound;
  static constexpr std::string_view kOrders = "inbound_orders";
  static constexpr std::string_view kItems = "inbound_items";
  static constexpr std::string_view kOrderKey = "inbound_order_id";
  static constexpr std::string_view kNumber = "inbound_no";
  static constexpr std::string_view kDate = "inbound_date";
  static constexpr std::string_view kParty = "supplier";
  // Pointers to members, because the models name the same thing differently: an item refers to its
  // order by InboundOrderID, a record by InboundID.
  static constexpr auto kOrderNumber = &Order::InboundNo;
  static constexpr auto kOrderDate = &Order::InboundDate;
  static constexpr auto kOrderParty = &Order::Supplier;
  static constexpr auto kItemOrder = &Item::InboundOrderID;
  static constexpr auto kRecordOrder = &Record::InboundID;
  static constexpr auto kRecordParty = &Record::Supplier;
  static constexpr auto kRecordNumber = &Record::InboundNo;

  // A change keeps the operator; omitted texts become empty.
  static constexpr std::string_view kHeaderAssignments =
      "handler = ?, supplier = ?, remark = ?";
  // One value per placeholder of kHeaderAssignments, in the same order; swapping two would store,
  // say, the supplier as the handler.
  static std::vector<database::Param> HeaderValues(
      const model::UpdateInboundRequest& req) {
    return {req.Handler, req.Supplier, req.Remark};
  }
};

using InboundRepo = OrderStore<InboundTable>;

}  // namespace repository
