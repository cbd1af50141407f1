#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "util/time.h"

namespace model {

struct OutboundItem {
  int64_t ID = 0;
  int64_t OutboundOrderID = 0;
  int64_t MaterialID = 0;
  int64_t Quantity = 0;
  std::string MaterialCode;
  std::string MaterialName;
  std::string MaterialStatus;
  // For slips: what the person at the shelf checks.
  std::string MaterialSpec;
  std::string MaterialUnit;
};
BOOST_DESCRIBE_STRUCT(OutboundItem, (),
                      (ID, OutboundOrderID, MaterialID, Quantity, MaterialCode,
                       MaterialName, MaterialStatus, MaterialSpec,
                       MaterialUnit))
constexpr auto JsonRecord(const OutboundItem*) {
  return json::Record("OutboundItem",
                      {{"MaterialCode", R"(json:",omitempty")"},
                       {"MaterialName", R"(json:",omitempty")"},
                       {"MaterialStatus", R"(json:",omitempty")"},
                       {"MaterialSpec", R"(json:",omitempty")"},
                       {"MaterialUnit", R"(json:",omitempty")"}});
}

// Goods issued. Handler and operator are both the user who last wrote the
// order; status is always "completed" and not stored; lists carry no items.
struct OutboundOrder {
  int64_t ID = 0;
  std::string OutboundNo;
  std::string Operator;
  util::Time OutboundDate;
  std::string Handler;
  std::string Receiver;
  std::string Remark;
  int64_t OrganizationID = 0;
  int64_t WarehouseID = 0;
  int64_t LocationID = 0;
  util::Time CreatedAt;
  util::Time UpdatedAt;
  std::string Status;
  std::vector<OutboundItem> Items;
};
BOOST_DESCRIBE_STRUCT(OutboundOrder, (),
                      (ID, OutboundNo, Operator, OutboundDate, Handler,
                       Receiver, Remark, OrganizationID, WarehouseID,
                       LocationID, CreatedAt, UpdatedAt, Status, Items))
constexpr auto JsonRecord(const OutboundOrder*) {
  return json::Record("OutboundOrder", {{"Status", R"(json:",omitempty")"},
                                        {"Items", R"(json:",omitempty")"}});
}

// One line of a material's issue history.
struct OutboundRecord {
  int64_t ID = 0;
  int64_t OutboundID = 0;
  std::string Handler;
  std::string Receiver;
  int64_t Quantity = 0;
  util::Time CreatedAt;
  std::string OutboundNo;  // the order's number, from its id
};
BOOST_DESCRIBE_STRUCT(OutboundRecord, (),
                      (ID, OutboundID, Handler, Receiver, Quantity, CreatedAt,
                       OutboundNo))

struct OutboundItemRequest {
  int64_t MaterialID = 0;
  int64_t Quantity = 0;
};
BOOST_DESCRIBE_STRUCT(OutboundItemRequest, (), (MaterialID, Quantity))
constexpr auto JsonRecord(const OutboundItemRequest*) {
  return json::Record("OutboundItemRequest",
                      {{"MaterialID", R"(binding:"required")"},
                       {"Quantity", R"(binding:"required,gt=0")"}});
}

// The body's handler is accepted and never used.
struct CreateOutboundRequest {
  std::string Handler;
  std::string Receiver;
  std::string Remark;
  std::optional<std::vector<OutboundItemRequest>> Items;  // present once bound
};
BOOST_DESCRIBE_STRUCT(CreateOutboundRequest, (),
                      (Handler, Receiver, Remark, Items))
constexpr auto JsonRecord(const CreateOutboundRequest*) {
  return json::Record("CreateOutboundRequest",
                      {{"Receiver", R"(binding:"required")"},
                       {"Items", R"(binding:"required,min=1")"}});
}

// Operator is never read from the body; the service fills it.
struct UpdateOutboundRequest {
  std::string Handler;
  std::string Receiver;
  std::string Remark;
  std::optional<std::vector<OutboundItemRequest>> Items;  // present once bound
  std::string Operator;
};
BOOST_DESCRIBE_STRUCT(UpdateOutboundRequest, (),
                      (Handler, Receiver, Remark, Items, Operator))
constexpr auto JsonRecord(const UpdateOutboundRequest*) {
  return json::Record(
      "UpdateOutboundRequest",
      {{"Items", R"(binding:"required,min=1")"}, {"Operator", R"(json:"-")"}});
}

}  // namespace model
