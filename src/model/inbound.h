/*
 * Shapes goods receipts on their way in and out. A create or update body brings requested lines of
 * material and quantity; a receipt is held as an order whose items add ids and the material's
 * texts, and a flat record serves the history of one material. Each struct is described for
 * reflection, and the JsonRecord overloads attach tags by member name: binding rules on requests,
 * omitempty on results. Those names are plain strings, so renaming a member means changing its tag
 * entry as well.
 */
#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "util/decimal.h"
#include "util/time.h"

namespace model {

struct InboundItem {
  int64_t ID = 0;
  int64_t InboundOrderID = 0;
  int64_t MaterialID = 0;
  int64_t Quantity = 0;
  std::string MaterialCode;
  std::string MaterialName;
  std::string MaterialStatus;
  // For slips: what the person at the shelf checks.
  std::string MaterialSpec;
  std::string MaterialUnit;
};
BOOST_DESCRIBE_STRUCT(InboundItem, (),
                      (ID, InboundOrderID, MaterialID, Quantity, MaterialCode,
                       MaterialName, MaterialStatus, MaterialSpec,
                       MaterialUnit))
constexpr auto JsonRecord(const InboundItem*) {
  // Nothing stands before the comma, so the key keeps its default name; a material text left
  // unfilled drops its key instead of sending "".
  return json::Record("InboundItem",
                      {{"MaterialCode", R"(json:",omitempty")"},
                       {"MaterialName", R"(json:",omitempty")"},
                       {"MaterialStatus", R"(json:",omitempty")"},
                       {"MaterialSpec", R"(json:",omitempty")"},
                       {"MaterialUnit", R"(json:",omitempty")"}});
}

// Goods received. Status is always "completed" and not stored; lists carry
// no items.
struct InboundOrder {
  int64_t ID = 0;
  std::string InboundNo;
  std::string Operator;
  util::Time InboundDate;
  std::string Handler;
  std::string Supplier;
  std::string Remark;
  int64_t OrganizationID = 0;
  int64_t WarehouseID = 0;
  int64_t LocationID = 0;
  util::Time CreatedAt;
  util::Time UpdatedAt;
  std::string Status;
  std::vector<InboundItem> Items;
};
BOOST_DESCRIBE_STRUCT(InboundOrder, (),
                      (ID, InboundNo, Operator, InboundDate, Handler, Supplier,
                       Remark, OrganizationID, WarehouseID, LocationID,
                       CreatedAt, UpdatedAt, Status, Items))
constexpr auto JsonRecord(const InboundOrder*) {
  // An order read for a list has an empty Items, which leaves the key out rather than claiming the
  // receipt has no lines.
  return json::Record("InboundOrder", {{"Status", R"(json:",omitempty")"},
                                       {"Items", R"(json:",omitempty")"}});
}

// One line of a material's receipt history.
struct InboundRecord {
  int64_t ID = 0;
  // InboundNo comes from this id, not from ID: 42 gives "IN-00000042" by the OrderNo format.
  int64_t InboundID = 0;
  std::string Handler;
  std::string Supplier;
  int64_t Quantity = 0;
  util::Time CreatedAt;
  std::string InboundNo;  // the order's number, from its id
};
BOOST_DESCRIBE_STRUCT(InboundRecord, (),
                      (ID, InboundID, Handler, Supplier, Quantity, CreatedAt,
                       InboundNo))

// A requested line; warning_stock, when given, sets the material's low-stock
// threshold (enabled unless warning_enabled says false).
struct InboundItemRequest {
  int64_t MaterialID = 0;
  // The binding tag sets only the lower bound, so 0 and -3 are refused; the upper one is
  // kMaxLineQuantity, 2147483647, because the columns are 32-bit.
  int64_t Quantity = 0;
  // Optional so that an omitted threshold stays distinct from a threshold of 0.
  std::optional<util::Decimal> WarningStock;
  std::optional<bool> WarningEnabled;
};
BOOST_DESCRIBE_STRUCT(InboundItemRequest, (),
                      (MaterialID, Quantity, WarningStock, WarningEnabled))
constexpr auto JsonRecord(const InboundItemRequest*) {
  return json::Record("InboundItemRequest",
                      {{"MaterialID", R"(binding:"required")"},
                       {"Quantity", R"(binding:"required,gt=0")"}});
}

struct CreateInboundRequest {
  std::string Handler;
  std::string Supplier;
  std::string Remark;
  std::optional<std::vector<InboundItemRequest>> Items;  // present once bound
};
BOOST_DESCRIBE_STRUCT(CreateInboundRequest, (),
                      (Handler, Supplier, Remark, Items))
constexpr auto JsonRecord(const CreateInboundRequest*) {
  // The two rules on Items catch different bodies: a missing list fails required, while an empty
  // [] is present and fails min=1.
  return json::Record("CreateInboundRequest",
                      {{"Handler", R"(binding:"required")"},
                       {"Supplier", R"(binding:"required")"},
                       {"Items", R"(binding:"required,min=1")"}});
}

// Unlike on creation, handler and supplier carry no binding rule here, so they may arrive empty;
// the lines are still demanded.
struct UpdateInboundRequest {
  std::string Handler;
  std::string Supplier;
  std::string Remark;
  std::optional<std::vector<InboundItemRequest>> Items;  // present once bound
};
BOOST_DESCRIBE_STRUCT(UpdateInboundRequest, (),
                      (Handler, Supplier, Remark, Items))
constexpr auto JsonRecord(const UpdateInboundRequest*) {
  return json::Record("UpdateInboundRequest",
                      {{"Items", R"(binding:"required,min=1")"}});
}

}  // namespace model
