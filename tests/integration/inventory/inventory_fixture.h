#pragma once

// Organizations with a usable warehouse, their materials, and inbound and
// outbound orders made through the API, on the shared master-data server.

#include <atomic>
#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "material_fixture.h"

namespace inventorytest {

using masterdatatest::HttpResponse;
namespace json = boost::json;

inline constexpr char kInsufficient[] = "库存不足";

// The failure envelope's message; empty when the answer has none.
std::string MessageOf(const HttpResponse& response);

class InventoryTest : public materialtest::MaterialTest {
 protected:
  // A fresh organization with an active warehouse and location.
  static int64_t NewStockOrganization();
  // A new active material of the organization.
  static int64_t NewStockMaterial(int64_t organization);

  // (material, quantity) pairs as order lines.
  using Lines = std::vector<std::pair<int64_t, int64_t>>;
  static json::array LineArray(const Lines& lines);
  static HttpResponse Inbound(int64_t organization, const Lines& lines,
                              const std::string& handler = "张三",
                              const std::string& supplier = "供应商甲");
  static HttpResponse Outbound(int64_t organization, const Lines& lines,
                               const std::string& receiver = "李四");
  // Id of an order the request must have created.
  static int64_t Received(int64_t organization, const Lines& lines);
  static int64_t Issued(int64_t organization, const Lines& lines);

  // The balance without trailing zeros ("10", "-8"); "none" without a
  // balance row.
  static std::string OnHand(int64_t organization, int64_t material);
  static std::string Count(const std::string& from_where);
  // "material:type:quantity" of the order's ledger lines in id order.
  static std::vector<std::string> LogsOf(const std::string& order_type,
                                         int64_t order);
  // The comma-separated entries of the one value `sql` selects; none for
  // NULL.
  static std::vector<std::string> Listed(const std::string& sql);
  // Returns once a statement of the server's beginning with `statement` is
  // seen running, which here means waiting for a lock the test holds, or
  // once `answered` tells that the request ended without it.
  static void AwaitWaiting(const std::string& statement,
                           const std::atomic<bool>& answered);
};

}  // namespace inventorytest
