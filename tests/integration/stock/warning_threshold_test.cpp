// Setting a material's low-stock threshold.
#include <string>
#include <vector>

#include "stock_fixture.h"

namespace stocktest {
namespace {

constexpr char kUpdated[] = "Stock warning updated successfully";
// Common start of the 409 messages; the cases below append a full-width colon and the specific
// reason.
constexpr char kUnavailable[] = "本公司仓库或库位不可用";

// Folds a rule into one string, so a single comparison covers warehouse, material, threshold and
// flag, as in "7:12:4.000000:1" for warehouse 7 and material 12. The query has no ORDER BY, so it
// suits organizations that hold one rule at a time.
std::string RulesOf(int64_t organization) {
  return "SELECT CONCAT(warehouse_id, ':', material_id, ':', "
         "minimum_available, ':', enabled) FROM stock_warning_rules WHERE "
         "organization_id = " +
         std::to_string(organization);
}

TEST_F(StockTest, WarningIsWrittenForTheScopeWarehouse) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  int64_t material = NewMaterial(org, "螺栓", std::nullopt, "obsolete");
  // The balance stays at 4 throughout, so only the rule moves the status. The limit is inclusive:
  // 4 in stock against a threshold of 4 is low, against 3.999999 it is normal.
  AddBalance(place, material, "4");
  const std::string path = Path("/api/stock/", material, "/warning");
  const std::string rule_prefix =
      std::to_string(place.warehouse) + ":" + std::to_string(material) + ":";

  // The steps run in order on the same rule, and their order matters: a field left out goes back
  // to its default instead of keeping the previous step's value. After 3.999999, a body with only
  // `enabled` stores 0, and after "1.000000:0" the empty object stores "0.000000:1". A null
  // `enabled` counts as left out, keys match in any letter case, and unknown keys are ignored.
  struct Step {
    std::string body;
    std::string stored;  // minimum:enabled
    std::string status;  // of the material afterwards
  } steps[] = {
      {R"({"warning_stock": 4})", "4.000000:1", "low"},
      {R"({"warning_stock": "3.999999", "enabled": true})", "3.999999:1",
       "normal"},
      // Only `enabled`: the threshold becomes 0.
      {R"({"enabled": false})", "0.000000:0", "normal"},
      {R"({"warning_stock": 12.5, "enabled": null})", "12.500000:1", "low"},
      {R"({"WARNING_STOCK": 1, "Enabled": false, "other": 1})", "1.000000:0",
       "normal"},
      {R"({})", "0.000000:1", "normal"},
  };
  for (const Step& s : steps) {
    HttpResponse r = CallRaw(admin(), org, "PUT", path, s.body);
    EXPECT_EQ(r.status, 200) << s.body << " " << r.body;
    EXPECT_EQ(
        identitytest::Body(r),
        (json::object{{"code", 0}, {"message", kUpdated}, {"data", nullptr}}))
        << s.body;
    // Written twice for the same key, one row holds the latest values.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM stock_warning_rules WHERE "
                     "organization_id = " +
                     std::to_string(org)),
              "1");
    // The request names no warehouse, so the prefix also proves that the server picked the one
    // belonging to the organization.
    EXPECT_EQ(Scalar(RulesOf(org)), rule_prefix + s.stored) << s.body;
    EXPECT_EQ(Read(org, Path("/api/stock/", material)).at("stock_status"),
              s.status.c_str())
        << s.body;
  }
}

// Each refused body must leave the stored rule exactly as it was, so the cases can share one
// material and run in any order.
TEST_F(StockTest, BadWarningValuesChangeNothing) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  int64_t material = NewMaterial(org);
  // An existing rule of 2 is needed here: a refused request that still wrote a default or a
  // partial value would then show up as a changed row.
  AddRule(org, place.warehouse, material, "2", true);
  const std::string path = Path("/api/stock/", material, "/warning");
  const std::string before = Scalar(RulesOf(org));

  // The numeric cases sit just outside the limits: -0.000001 is one smallest step below zero,
  // 1.0000001 has a seventh decimal, and 100000000000000 is the first value with too many whole
  // digits. Where the message is empty, the wording is left open and only the 400 is fixed.
  struct Case {
    std::string body;
    std::string message;  // empty: any 400
  } cases[] = {
      {R"({"warning_stock": -1})",
       "warning_stock must be greater than or equal to 0"},
      {R"({"warning_stock": "-0.000001"})",
       "warning_stock must be greater than or equal to 0"},
      {R"({"warning_stock": 1.0000001})",
       "warning_stock must be below 100000000000000 with at most 6 decimal "
       "places"},
      {R"({"warning_stock": 100000000000000})",
       "warning_stock must be below 100000000000000 with at most 6 decimal "
       "places"},
      {R"({"warning_stock": 1e300})", ""},
      {R"({"warning_stock": "abc"})", ""},
      {R"({"warning_stock": true})", ""},
      {R"({"enabled": "yes"})", ""},
      {R"({"enabled": 1})", ""},
      {R"([1])", ""},
      {R"(not json)", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    HttpResponse r = CallRaw(admin(), org, "PUT", path, c.body);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 400) << c.body << " " << r.body;
      EXPECT_EQ(identitytest::Body(r)["code"], 400) << c.body;
    } else {
      EXPECT_TRUE(IsFailure(r, 400, c.message)) << c.body;
    }
    EXPECT_EQ(Scalar(RulesOf(org)), before) << c.body;
  }
  // The largest value that fits is taken as it is.
  EXPECT_EQ(CallRaw(admin(), org, "PUT", path,
                    R"({"warning_stock": "99999999999999.999999"})")
                .status,
            200);
  // The value has 20 significant digits, more than a double can hold, so an exact match shows that
  // no rounding happened between the request and the row. `enabled` was left out and is therefore
  // stored as 1.
  EXPECT_EQ(Scalar(RulesOf(org)), std::to_string(place.warehouse) + ":" +
                                      std::to_string(material) +
                                      ":99999999999999.999999:1");
}

// Every case gets its own organization, so a stopped warehouse or location in one cannot affect
// the next. The second and third cases expect the same message with and without a location: a
// stopped warehouse is reported ahead of a missing location.
TEST_F(StockTest, WarningNeedsAnAvailableWarehouseAndLocation) {
  struct Case {
    std::string what;
    std::string setup;  // applied to the new organization's warehouse {W}
    bool with_location;
    int status;
    std::string message;
  } cases[] = {
      {"no warehouse", "DELETE", false, 409,
       std::string(kUnavailable) + "：请先配置本公司仓库"},
      {"warehouse stopped", "UPDATE warehouses SET status = 'inactive'", true,
       409, std::string(kUnavailable) + "：本公司仓库已停用"},
      {"warehouse stopped, no location",
       "UPDATE warehouses SET status = 'inactive'", false, 409,
       std::string(kUnavailable) + "：本公司仓库已停用"},
      {"no location", "", false, 409,
       std::string(kUnavailable) + "：请先配置本公司仓库的库位"},
      {"location stopped", "UPDATE warehouse_locations SET status = 'disabled'",
       true, 409, std::string(kUnavailable) + "：本公司库位已停用"},
  };
  for (const Case& c : cases) {
    int64_t org = NewOrganization();
    int64_t material = NewMaterial(org);
    // "DELETE" is only a marker and is never run as SQL; it means that no warehouse is created. An
    // empty setup, by contrast, creates the warehouse and leaves it unchanged.
    if (c.setup != "DELETE") {
      int64_t warehouse = identitytest::CreateWarehouse(
          db(), org, Unique("WH"),
          c.with_location ? std::optional<std::string>(Unique("L"))
                          : std::nullopt);
      if (!c.setup.empty()) {
        // The setup statements carry no WHERE clause, so it is added here to keep the update to
        // this case's rows. The table decides the column: for warehouse 7, a text containing
        // "locations" gets " WHERE warehouse_id = 7", the other " WHERE id = 7".
        std::string table_key = c.setup.find("locations") != std::string::npos
                                    ? " WHERE warehouse_id = "
                                    : " WHERE id = ";
        db().Exec(c.setup + table_key + std::to_string(warehouse));
      }
    }
    HttpResponse r =
        Admin(org, "PUT", Path("/api/stock/", material, "/warning"),
              json::object{{"warning_stock", 1}});
    EXPECT_TRUE(IsFailure(r, c.status, c.message)) << c.what;
    // A refusal must also leave no rule behind, not even a disabled one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM stock_warning_rules WHERE "
                     "organization_id = " +
                     std::to_string(org)),
              "0")
        << c.what;
  }
}

// Covers both ways of reaching across organizations: naming the other one in the call gives 403,
// while asking for its material from within one's own gives 404.
TEST_F(StockTest, MembersReadAndSetWarningsOfTheirOrganizationOnly) {
  int64_t material = NewMaterial(org_a());
  int64_t foreign = NewMaterial(org_b());
  // Another organization's header is refused before any stock handler runs.
  HttpResponse refused = Call(member(), org_b(), "GET", "/api/stock");
  EXPECT_EQ(refused.status, 403) << refused.body;
  EXPECT_TRUE(
      IsFailure(Call(member(), org_a(), "GET", Path("/api/stock/", foreign)),
                404, kMaterialNotFound));
  EXPECT_EQ(
      Call(member(), org_a(), "GET", Path("/api/stock/", material)).status,
      200);
  // Created only now because the reads above work without it, while setting a threshold needs an
  // active warehouse with a location. Only the warehouse id is used afterwards.
  Place place{.organization = org_a(),
              .warehouse = identitytest::CreateWarehouse(
                  db(), org_a(), Unique("WH"), Unique("L")),
              .location = 0};
  EXPECT_EQ(
      Call(member(), org_a(), "PUT", Path("/api/stock/", material, "/warning"),
           json::object{{"warning_stock", 1}})
          .status,
      200);
  EXPECT_EQ(Scalar(RulesOf(org_a())), std::to_string(place.warehouse) + ":" +
                                          std::to_string(material) +
                                          ":1.000000:1");
}

}  // namespace
}  // namespace stocktest
