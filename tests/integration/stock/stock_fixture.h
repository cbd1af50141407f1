#pragma once

// Organizations with their warehouse and location, materials, balances,
// warning rules and stock logs written straight into the database, for the
// stock queries on the shared master-data server. Every test works in
// organizations of its own.

#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "master_data_fixture.h"

namespace stocktest {

using masterdatatest::HttpResponse;
namespace json = boost::json;

inline constexpr char kMaterialNotFound[] = "Material not found";
inline constexpr char kInvalidMaterialID[] = "invalid material id";

class StockTest : public masterdatatest::MasterDataTest {
 protected:
  // A new organization with an active warehouse and location.
  struct Place {
    int64_t organization = 0;
    int64_t warehouse = 0;
    int64_t location = 0;
  };
  static Place NewPlace();

  // Its id; the code is unique and returned through `code` when given.
  static int64_t NewMaterial(int64_t organization,
                             const std::string& name = "螺栓",
                             std::optional<int64_t> category = std::nullopt,
                             const std::string& status = "active",
                             std::string* code = nullptr);
  // A category of the organization, under `parent` when given; its id.
  static int64_t NewCategory(int64_t organization, const std::string& code,
                             std::optional<int64_t> parent = std::nullopt);
  // A top-level category and a subcategory under it.
  struct Categories {
    int64_t top = 0;
    int64_t sub = 0;
    std::string top_code;
    std::string sub_code;
  };
  static Categories NewCategories(int64_t organization);

  static void AddBalance(const Place& place, int64_t material,
                         const std::string& on_hand,
                         std::optional<int64_t> location = std::nullopt);
  static void AddRule(int64_t organization, int64_t warehouse, int64_t material,
                      const std::string& minimum, bool enabled);
  // A stock log row, tallied as the server tallies what it logs; its id.
  // `at` is a UTC DATETIME expression.
  static int64_t AddLog(const Place& place, int64_t material,
                        const std::string& type, int64_t quantity,
                        const std::string& order_type = "inbound",
                        int64_t order_id = 1,
                        const std::string& at = "UTC_TIMESTAMP()");

  static HttpResponse Get(int64_t organization, const std::string& target) {
    return Admin(organization, "GET", target);
  }
  // The `data` of a 200 answer.
  static json::value Read(int64_t organization, const std::string& target) {
    return Data(Get(organization, target));
  }
  static std::string Path(const std::string& prefix, int64_t material,
                          const std::string& suffix = "") {
    return prefix + std::to_string(material) + suffix;
  }
  static std::string Scalar(const std::string& sql) {
    return Column(sql).value_or("<null>");
  }
};

using masterdatatest::IsFailure;

}  // namespace stocktest
