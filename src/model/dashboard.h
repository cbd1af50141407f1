#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/decimal.h"

namespace model {

// Stock on hand of the materials under one major category: a top-level
// category together with its subcategories.
struct CategoryStock {
  std::optional<int64_t> CategoryID;  // null for materials without a category
  std::string CategoryCode;
  std::string CategoryName;
  util::Decimal TotalOnHand;
};
BOOST_DESCRIBE_STRUCT(CategoryStock, (),
                      (CategoryID, CategoryCode, CategoryName, TotalOnHand))

// Quantities received and issued on one calendar day ("2026-10-08").
struct DailyMovement {
  std::string Day;
  int64_t Inbound = 0;
  int64_t Outbound = 0;
};
BOOST_DESCRIBE_STRUCT(DailyMovement, (), (Day, Inbound, Outbound))

// The organization's figures at a glance.
struct Dashboard {
  int64_t MaterialCount = 0;  // active materials
  int64_t LowStockCount = 0;  // as many as the low-stock list holds
  std::vector<CategoryStock> StockByCategory;  // largest total first
  std::vector<DailyMovement> DailyMovements;   // every day, oldest first
};
BOOST_DESCRIBE_STRUCT(Dashboard, (),
                      (MaterialCount, LowStockCount, StockByCategory,
                       DailyMovements))

}  // namespace model
