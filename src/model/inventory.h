#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/decimal.h"
#include "util/time.h"

namespace model {

// Where an organization books its stock: its single warehouse and that
// warehouse's single location, as current when a movement is made.
struct InventoryScope {
  int64_t OrganizationID = 0;
  int64_t WarehouseID = 0;
  int64_t LocationID = 0;
};

// The ledger's vocabulary. Readers treat every type but "in" as outgoing.
inline constexpr std::string_view kStockLogIn = "in";
inline constexpr std::string_view kStockLogOut = "out";
inline constexpr std::string_view kOrderTypeInbound = "inbound";
inline constexpr std::string_view kOrderTypeOutbound = "outbound";
inline constexpr std::string_view kOrderTypeApplication = "application";
// The prefixes of their numbers (see OrderNo).
inline constexpr std::string_view kOrderPrefixInbound = "IN";
inline constexpr std::string_view kOrderPrefixOutbound = "OUT";
inline constexpr std::string_view kOrderPrefixApplication = "AP";

// Bounds of what one order or request may ask for: the lines are checked
// and booked one by one, and quantities are stored in 32-bit columns.
inline constexpr size_t kMaxOrderLines = 500;
inline constexpr int64_t kMaxLineQuantity = 2147483647;

inline constexpr std::string_view kOrderStatusCompleted = "completed";

// One movement line of the ledger.
struct StockLog {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  int64_t WarehouseID = 0;
  int64_t LocationID = 0;
  int64_t MaterialID = 0;
  std::string Type;
  int64_t Quantity = 0;
  std::string RelatedOrderType;
  int64_t RelatedOrderID = 0;
  util::Time CreatedAt;
  util::Decimal RunningBalance;  // not stored; filled by the log lists
};

// "IN-00000042": the prefix, a hyphen and the id zero-padded to eight
// characters like printf's %08d; longer ids are written in full.
inline std::string OrderNo(std::string_view prefix, int64_t id) {
  std::string digits = std::to_string(id);
  const bool negative = id < 0;
  if (negative) digits.erase(0, 1);
  const size_t width = negative ? 7 : 8;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  std::string number(prefix);
  number += '-';
  if (negative) number += '-';
  return number + digits;
}

// The id behind a number written by OrderNo with `prefix`; nothing for any
// other text, so that a filter by number matches that exact spelling only.
inline std::optional<int64_t> OrderIDFromNo(std::string_view prefix,
                                            std::string_view number) {
  if (!number.starts_with(prefix)) return std::nullopt;
  std::string_view rest = number.substr(prefix.size());
  if (!rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  int64_t id = 0;
  auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), id);
  if (error != std::errc{} || end != rest.data() + rest.size() ||
      OrderNo(prefix, id) != number) {
    return std::nullopt;
  }
  return id;
}

// The number of the order or request a ledger entry refers to; empty for a
// kind that has none.
inline std::string ReferenceNo(std::string_view orderType, int64_t id) {
  if (orderType == kOrderTypeInbound) return OrderNo(kOrderPrefixInbound, id);
  if (orderType == kOrderTypeOutbound) return OrderNo(kOrderPrefixOutbound, id);
  if (orderType == kOrderTypeApplication) {
    return OrderNo(kOrderPrefixApplication, id);
  }
  return {};
}

}  // namespace model
