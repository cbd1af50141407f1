// Stock totals with their warning state, the low-stock list and balance
// details.
#include <string>
#include <vector>

#include "stock_fixture.h"

namespace stocktest {
namespace {

using identitytest::Keys;

// Quantities are text because the answers carry decimals as strings, compared exactly and without
// trailing zeros: 2.5 + 4 must read "6.5". The tests fill this by position, so the field order
// matters.
struct Expected {
  int64_t material;
  std::string total;
  std::string threshold;
  bool enabled;
  bool configured;
  std::string status;
};

// Each check prints the whole record, which tells the materials apart when this runs in a loop.
void ExpectStock(const json::value& stock, const Expected& e) {
  EXPECT_EQ(stock.at("material_id"), e.material) << stock;
  EXPECT_EQ(stock.at("total_on_hand"), e.total.c_str()) << stock;
  EXPECT_EQ(stock.at("warning_stock"), e.threshold.c_str()) << stock;
  EXPECT_EQ(stock.at("warning_enabled"), e.enabled) << stock;
  EXPECT_EQ(stock.at("warning_configured"), e.configured) << stock;
  EXPECT_EQ(stock.at("stock_status"), e.status.c_str()) << stock;
}

// Keeps the order of the page, so comparing the result checks the sorting as well as the
// selection.
std::vector<int64_t> MaterialIDs(const json::value& page) {
  std::vector<int64_t> ids;
  for (const json::value& item : page.at("items").as_array()) {
    ids.push_back(item.at("material_id").as_int64());
  }
  return ids;
}

// Each material isolates one rule of the warning state. The same records are then read through the
// list, one by one and through the low-stock list, which must agree on them.
TEST_F(StockTest, TotalsCarryTheWarningStateOfTheirRules) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  int64_t at_threshold = NewMaterial(org);
  int64_t above = NewMaterial(org);
  int64_t disabled = NewMaterial(org);
  int64_t zero = NewMaterial(org);
  int64_t split = NewMaterial(org);  // two balance rows
  int64_t other_warehouse_rule = NewMaterial(org);
  int64_t negative = NewMaterial(org);
  int64_t obsolete = NewMaterial(org, "螺栓", std::nullopt, "obsolete");
  int64_t never_moved = NewMaterial(org);

  // Stock equal to the threshold is already low; the next material, 0.01 above the same threshold,
  // is not.
  AddBalance(place, at_threshold, "5");
  AddRule(org, place.warehouse, at_threshold, "5", true);
  AddBalance(place, above, "5.01");
  AddRule(org, place.warehouse, above, "5", true);
  // Stock of 1 is far below 100, but a disabled rule never makes a material low. Its threshold is
  // still shown, and it still counts as configured.
  AddBalance(place, disabled, "1");
  AddRule(org, place.warehouse, disabled, "100", false);
  // With no rule the threshold reads 0. Stock of 0 would meet that, so only the lack of an enabled
  // rule keeps this material normal.
  AddBalance(place, zero, "0");
  AddBalance(place, split, "2.5");
  // A second row in the same warehouse, at a location id far from the real one. The stock adds up
  // to 2.5 + 4 = 6.5, which is low only if it is held against 6.5 once; counting the rule per row
  // would give a threshold of 13.
  AddBalance(place, split, "4", place.location + 100000);
  AddRule(org, place.warehouse, split, "6.5", true);
  AddBalance(place, other_warehouse_rule, "1");
  AddRule(org, place.warehouse + 100000, other_warehouse_rule, "9", true);
  // A threshold of 0 is a real rule: -2 is below it, so the material is low.
  AddBalance(place, negative, "-2");
  AddRule(org, place.warehouse, negative, "0", true);
  // Low by its numbers, 1 against 5, but its status must keep it out of both lists.
  AddBalance(place, obsolete, "1");
  AddRule(org, place.warehouse, obsolete, "5", true);

  // In the order of creation, since the rows are compared by index with what the list returns. The
  // obsolete material and the one without a balance are left out on purpose.
  const std::vector<Expected> listed = {
      {at_threshold, "5", "5", true, true, "low"},
      {above, "5.01", "5", true, true, "normal"},
      {disabled, "1", "100", false, true, "normal"},
      {zero, "0", "0", false, false, "normal"},
      // The threshold counts once although two rows match it.
      {split, "6.5", "6.5", true, true, "low"},
      // A rule for a warehouse the material has no balance in does not count.
      {other_warehouse_rule, "1", "0", false, false, "normal"},
      {negative, "-2", "0", true, true, "low"},
  };
  json::value page = Read(org, "/api/stock");
  ASSERT_EQ(page.at("total"), listed.size()) << page;
  const json::array& items = page.at("items").as_array();
  // The loop below indexes both sequences, so a difference in length has to stop the test first.
  ASSERT_EQ(items.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) ExpectStock(items[i], listed[i]);

  // Read one by one, the obsolete and the never-moved materials are found.
  std::vector<Expected> single = listed;
  single.push_back({obsolete, "1", "5", true, true, "low"});
  single.push_back({never_moved, "0", "0", false, false, "normal"});
  for (const Expected& e : single) {
    ExpectStock(Read(org, Path("/api/stock/", e.material)), e);
  }

  json::value warnings = Read(org, "/api/stock/warning");
  // Three of the seven listed materials are low. The obsolete one is low as well when read by
  // itself, yet it is absent here.
  EXPECT_EQ(MaterialIDs(warnings),
            (std::vector<int64_t>{at_threshold, split, negative}));
  EXPECT_EQ(warnings.at("total"), 3);
  for (const json::value& item : warnings.at("items").as_array()) {
    EXPECT_EQ(item.at("stock_status"), "low");
  }
  // Skipping two of the three leaves the last one. The total stays 3, and has_more is false
  // because 2 + 1 reaches it.
  json::value second = Read(org, "/api/stock/warning?limit=2&offset=2");
  EXPECT_EQ(MaterialIDs(second), (std::vector<int64_t>{negative}));
  EXPECT_EQ(second.at("total"), 3);
  EXPECT_EQ(second.at("has_more"), false);
  // Past the end the page is empty and still knows the list's length.
  json::value past = Read(org, "/api/stock/warning?limit=2&offset=4");
  EXPECT_EQ(past.at("items"), json::array());
  EXPECT_EQ(past.at("total"), 3);
}

TEST_F(StockTest, StockRecordShowsCategoryCodesAndLeavesOutEmptyTexts) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  // Binds by position, so the names must follow the field order of Categories. Swapping two fields
  // of the same type there would still compile and mix up the codes here.
  const auto [top, sub, top_code, sub_code] = NewCategories(org);
  std::string code;
  // The angle brackets and the non-ASCII text must come back exactly as stored.
  int64_t full = NewMaterial(org, "<钢>板", sub, "active", &code);
  // NewMaterial does not set these two columns, so the other material shows what happens when they
  // are left alone.
  db().Exec("UPDATE materials SET spec = '2mm', unit = '张' WHERE id = " +
            std::to_string(full));
  int64_t bare = NewMaterial(org, "螺栓", top);
  AddBalance(place, full, "3");
  AddBalance(place, bare, "1");

  json::object stock = Read(org, Path("/api/stock/", full)).as_object();
  EXPECT_EQ(
      Keys(stock),
      (std::vector<std::string>{
          "material_id", "material_code", "name", "spec", "unit",
          "major_category", "minor_category", "total_on_hand", "warning_stock",
          "warning_enabled", "warning_configured", "stock_status"}));
  EXPECT_EQ(stock["material_code"], code.c_str());
  EXPECT_EQ(stock["name"], "<钢>板");
  EXPECT_EQ(stock["spec"], "2mm");
  EXPECT_EQ(stock["unit"], "张");
  // The major category is the code of the parent, and the minor category is the code of the
  // material's own category.
  EXPECT_EQ(stock["major_category"], top_code.c_str());
  EXPECT_EQ(stock["minor_category"], sub_code.c_str());

  json::object plain = Read(org, Path("/api/stock/", bare)).as_object();
  // Empty texts drop their key altogether, whereas an absent major category stays in the record as
  // an empty string.
  EXPECT_FALSE(plain.contains("spec"));
  EXPECT_FALSE(plain.contains("unit"));
  // A top-level category is the material's own; it has no parent.
  EXPECT_EQ(plain["major_category"], "");
  EXPECT_EQ(plain["minor_category"], top_code.c_str());
}

// Each query must return the right ids in the right order, and a total that ignores the paging.
TEST_F(StockTest, ListFiltersBySearchAndMajorCategoryAndPages) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  const auto [top, sub, top_code, sub_code] = NewCategories(org);
  std::string bolt_code;
  // The names are chosen to overlap: two share the first searched character, and the last two
  // differ only where the search text has its underscore. The fourth material has no category, so
  // a category filter can't match it.
  int64_t bolt = NewMaterial(org, "六角螺栓", sub, "active", &bolt_code);
  int64_t nut = NewMaterial(org, "螺母", sub);
  int64_t plate = NewMaterial(org, "钢板_A", top);
  int64_t plate2 = NewMaterial(org, "钢板xA");
  for (int64_t m : {bolt, nut, plate, plate2}) AddBalance(place, m, "1");
  // Another organization's material of the same name is never listed.
  Place other = NewPlace();
  // Without the organization filter this one would turn up in the unfiltered list and in the
  // search for the shared character.
  AddBalance(other, NewMaterial(other.organization, "六角螺栓"), "1");

  // The total is the number of matches before paging: a limit of 2 at offset 1 returns two ids but
  // a total of 4, and offset 4 returns none with the same total. Filtering by the subcategory's
  // code finds nothing, because the filter looks at the major category only.
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
    int64_t total;
  } cases[] = {
      {"", {bolt, nut, plate, plate2}, 4},
      {"?search=%E8%9E%BA", {bolt, nut}, 2},  // 螺
      {"?search=" + bolt_code, {bolt}, 1},
      // LIKE wildcards in the text act as wildcards.
      {"?search=%E6%9D%BF_A", {plate, plate2}, 2},  // 板_A
      {"?category=" + top_code, {bolt, nut}, 2},
      {"?category=" + sub_code, {}, 0},
      {"?category=" + top_code + "&search=%E6%AF%8D", {nut}, 1},  // 母
      {"?limit=2&offset=1", {nut, plate}, 4},
      {"?limit=2&offset=4", {}, 4},
  };
  for (const Case& c : cases) {
    json::value page = Read(org, "/api/stock" + c.query);
    EXPECT_EQ(MaterialIDs(page), c.ids) << c.query;
    EXPECT_EQ(page.at("total"), c.total) << c.query;
  }
}

TEST_F(StockTest, BalanceDetailsListTheMaterialsRowsWithNames) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  int64_t material = NewMaterial(org);
  AddBalance(place, material, "7.25");
  // A row whose location row does not exist is left out.
  AddBalance(place, material, "1", place.location + 100000);
  // Gives each quantity a different value, so that mixed-up columns show, and fixes the time so
  // that its format can be compared exactly. The location condition limits this to the row that
  // will be listed.
  db().Exec(
      "UPDATE inventory_balances SET reserved = 1.5, locked = 2, in_transit "
      "= 0.125, updated_at = '2026-03-04 05:06:07' WHERE material_id = " +
      std::to_string(material) +
      " AND location_id = " + std::to_string(place.location));

  json::value details = Read(org, Path("/api/stock/", material, "/details"));
  ASSERT_TRUE(details.is_array()) << details;
  // Two balance rows were written, but only the one with an existing location may appear.
  ASSERT_EQ(details.as_array().size(), 1u) << details;
  json::object row = details.as_array()[0].as_object();
  EXPECT_EQ(Keys(row),
            (std::vector<std::string>{
                "id", "organization_id", "organization", "warehouse_id",
                "warehouse", "location_id", "location", "material_id",
                "on_hand", "reserved", "locked", "in_transit", "updated_at"}));
  EXPECT_EQ(row["organization_id"], org);
  // Place carries only ids, so the expected names are read back from the database.
  EXPECT_EQ(row["organization"].as_string(),
            Scalar("SELECT name FROM organizations WHERE id = " +
                   std::to_string(org)));
  EXPECT_EQ(row["warehouse_id"], place.warehouse);
  EXPECT_EQ(row["warehouse"].as_string(),
            Scalar("SELECT name FROM warehouses WHERE id = " +
                   std::to_string(place.warehouse)));
  EXPECT_EQ(row["location_id"], place.location);
  EXPECT_EQ(row["location"].as_string(),
            Scalar("SELECT name FROM warehouse_locations WHERE id = " +
                   std::to_string(place.location)));
  EXPECT_EQ(row["material_id"], material);
  EXPECT_EQ(row["on_hand"], "7.25");
  EXPECT_EQ(row["reserved"], "1.5");
  EXPECT_EQ(row["locked"], "2");
  EXPECT_EQ(row["in_transit"], "0.125");
  // The stored DATETIME is given out as UTC, with a T between date and time and a closing Z.
  EXPECT_EQ(row["updated_at"], "2026-03-04T05:06:07Z");

  // A material that never moved has no rows: an empty list, not null.
  EXPECT_EQ(Read(org, Path("/api/stock/", NewMaterial(org), "/details")),
            json::array());
}

// An id that belongs to another organization must get the same 404 as one that doesn't exist, so
// the answer gives no hint that the material is there. Text that isn't an id gets a 400 instead.
TEST_F(StockTest, MaterialsOutsideTheOrganizationAndBadIdsAreRefused) {
  Place mine = NewPlace();
  Place other = NewPlace();
  int64_t foreign = NewMaterial(other.organization);
  // The foreign material has both stock and a log, so the empty lists at the end can't be
  // explained by a lack of data.
  AddBalance(other, foreign, "4");
  AddLog(other, foreign, "in", 4);
  const std::string id = std::to_string(foreign);

  // A target is the prefix, the id and the suffix joined together. Four shapes with five malformed
  // and four unknown ids each make 36 requests.
  struct Shape {
    std::string method;
    std::string prefix;
    std::string suffix;
  } shapes[] = {{"GET", "/api/stock/", ""},
                {"GET", "/api/stock/", "/details"},
                {"GET", "/api/stock/logs/", ""},
                {"PUT", "/api/stock/", "/warning"}};
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string message;
  };
  std::vector<Case> cases;
  for (const Shape& s : shapes) {
    // The long number doesn't fit in 64 bits and counts as malformed rather than unknown; %20 is
    // an encoded space.
    for (const char* bad :
         {"abc", "1.5", "12x", "99999999999999999999", "%20"}) {
      cases.push_back(
          {s.method, s.prefix + bad + s.suffix, 400, kInvalidMaterialID});
    }
    // These all parse as 64-bit integers, including zero, a negative number and the largest value,
    // so they must get as far as the lookup and fail there.
    for (const std::string& missing : {id, std::string("0"), std::string("-1"),
                                       std::string("9223372036854775807")}) {
      cases.push_back(
          {s.method, s.prefix + missing + s.suffix, 404, kMaterialNotFound});
    }
  }
  for (const Case& c : cases) {
    // The PUT requests carry a well-formed body, so that only the id can be the cause of the
    // refusal.
    HttpResponse r = Admin(mine.organization, c.method, c.target,
                           c.method == "PUT"
                               ? json::value(json::object{{"warning_stock", 1}})
                               : json::value(nullptr));
    EXPECT_TRUE(IsFailure(r, c.status, c.message))
        << c.method << " " << c.target;
  }
  // A refused PUT must not leave a rule behind in the caller's organization.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM stock_warning_rules WHERE "
                   "organization_id = " +
                   std::to_string(mine.organization)),
            "0");

  // The lists of the organization do not show it either.
  for (const char* list :
       {"/api/stock", "/api/stock/warning", "/api/stock/logs"}) {
    json::value page = Read(mine.organization, list);
    EXPECT_EQ(page.at("items"), json::array()) << list;
    EXPECT_EQ(page.at("total"), 0) << list;
  }
}

// Odd paging values must still get a 200 answer, and the limit and offset in the page show what
// was really used.
TEST_F(StockTest, BadPagingFallsBackToTheDefaults) {
  Place place = NewPlace();
  int64_t material = NewMaterial(place.organization);
  AddBalance(place, material, "1");
  AddLog(place, material, "in", 1);
  // A limit that is zero, negative, not a plain integer or too large for 64 bits becomes 20, while
  // a valid one over the maximum is cut to 100. "1e2" is not read as 100. A bad offset becomes 0,
  // and values within range pass unchanged.
  struct Case {
    std::string query;
    int64_t limit;
    int64_t offset;
  } cases[] = {
      {"?limit=abc&offset=xyz", 20, 0},
      {"?limit=0&offset=-5", 20, 0},
      {"?limit=-3", 20, 0},
      {"?limit=1000", 100, 0},
      {"?limit=1e2&offset=1.5", 20, 0},
      {"?limit=99999999999999999999", 20, 0},
      {"?limit=7&offset=3", 7, 3},
  };
  // The same cases run against four lists. The low-stock list is empty here, since no rule was
  // added, and must report its paging all the same.
  for (const std::string& list :
       {std::string("/api/stock"), std::string("/api/stock/warning"),
        std::string("/api/stock/logs"), Path("/api/stock/logs/", material)}) {
    for (const Case& c : cases) {
      json::value page = Read(place.organization, list + c.query);
      EXPECT_EQ(page.at("limit"), c.limit) << list << c.query;
      EXPECT_EQ(page.at("offset"), c.offset) << list << c.query;
    }
  }
}

}  // namespace
}  // namespace stocktest
