#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <string>

#include "json/record.h"
#include "util/decimal.h"
#include "util/time.h"

namespace model {

// One material's stock across the organization, with its low-stock setting.
// A warning rule counts when it is for the warehouse of one of the
// material's balance rows.
struct Stock {
  int64_t MaterialID = 0;
  std::string MaterialCode;
  std::string Name;
  std::string Spec;
  std::string Unit;
  std::string MajorCategory;  // code of the category's parent; "" when none
  std::string MinorCategory;  // code of the material's own category
  util::Decimal TotalOnHand;
  util::Decimal WarningStock;  // the largest threshold among the rules
  bool WarningEnabled = false;
  bool WarningConfigured = false;
  std::string StockStatus;  // "low" or "normal"
};
BOOST_DESCRIBE_STRUCT(Stock, (),
                      (MaterialID, MaterialCode, Name, Spec, Unit,
                       MajorCategory, MinorCategory, TotalOnHand, WarningStock,
                       WarningEnabled, WarningConfigured, StockStatus))
constexpr auto JsonRecord(const Stock*) {
  return json::Record("Stock", {{"Spec", R"(json:"spec,omitempty")"},
                                {"Unit", R"(json:"unit,omitempty")"}});
}

// One balance row of a material, with the names of where it lies.
struct InventoryBalanceDetail {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string Organization;
  int64_t WarehouseID = 0;
  std::string Warehouse;
  int64_t LocationID = 0;
  std::string Location;
  int64_t MaterialID = 0;
  util::Decimal OnHand;
  util::Decimal Reserved;
  util::Decimal Locked;
  util::Decimal InTransit;
  util::Time UpdatedAt;
};
BOOST_DESCRIBE_STRUCT(InventoryBalanceDetail, (),
                      (ID, OrganizationID, Organization, WarehouseID, Warehouse,
                       LocationID, Location, MaterialID, OnHand, Reserved,
                       Locked, InTransit, UpdatedAt))

// A stock log row as the lists read it. RunningBalance is not stored: the
// lists fill it with the material's balance after this movement.
struct StockLogEntry {
  int64_t ID = 0;
  int64_t MaterialID = 0;
  std::string Type;  // "in"; anything else moves stock out
  int64_t Quantity = 0;
  std::string RelatedOrderType;
  int64_t RelatedOrderID = 0;
  util::Time CreatedAt;
  util::Decimal RunningBalance;
  std::string MaterialCode;
  std::string MaterialName;
};

// One stock movement as clients see it.
struct StockLogResponse {
  int64_t ID = 0;
  int64_t MaterialID = 0;
  std::string ChangeType;  // "inbound" or "outbound"
  util::Decimal ChangeQuantity;
  util::Decimal BeforeQuantity;
  util::Decimal AfterQuantity;
  int64_t ReferenceID = 0;
  std::string ReferenceType;
  util::Time CreatedAt;
  // What people look for: the material's code and name and the number of the
  // order or request (empty for a kind without one).
  std::string MaterialCode;
  std::string MaterialName;
  std::string ReferenceNo;
};
BOOST_DESCRIBE_STRUCT(StockLogResponse, (),
                      (ID, MaterialID, ChangeType, ChangeQuantity,
                       BeforeQuantity, AfterQuantity, ReferenceID,
                       ReferenceType, CreatedAt, MaterialCode, MaterialName,
                       ReferenceNo))

}  // namespace model
