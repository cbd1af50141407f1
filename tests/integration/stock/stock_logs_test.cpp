// Stock logs with before and after quantities, per material and for the
// whole organization, on every page.
#include <map>
#include <string>
#include <vector>

#include "stock_fixture.h"

namespace stocktest {
namespace {

using identitytest::Keys;

// The material starts from nothing: 0 + 10 = 10, then 10 - 3 = 7. Because the balance equals the
// net of the logs, the material's own list and the organization's list must give the same figures
// for both rows.
TEST_F(StockTest, LogsShowTheMovementsOfTheExample) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  std::string code;
  int64_t material = NewMaterial(org, "螺栓", std::nullopt, "active", &code);
  int64_t received = AddLog(place, material, "in", 10, "inbound", 41);
  int64_t issued = AddLog(place, material, "out", 3, "outbound", 42);
  // Must equal 10 - 3. The organization's list is tied to the balance, so another value here would
  // shift its before and after figures and break the comparison of the two lists at the end.
  AddBalance(place, material, "7");

  json::value own = Read(org, Path("/api/stock/logs/", material));
  EXPECT_EQ(own.at("total"), 2);
  const json::array& rows = own.at("items").as_array();
  ASSERT_EQ(rows.size(), 2u) << own;
  // The complete key list is compared, so an added field fails the test just as a missing one
  // does.
  EXPECT_EQ(
      Keys(rows[0].as_object()),
      (std::vector<std::string>{
          "id", "material_id", "change_type", "change_quantity",
          "before_quantity", "after_quantity", "reference_id", "reference_type",
          "created_at", "material_code", "material_name", "reference_no"}));
  // A copy, because operator[] needs a mutable object. A missing key then reads as null and fails
  // its own expectation instead of throwing.
  json::object first = rows[0].as_object();
  EXPECT_EQ(first["id"], received);
  EXPECT_EQ(first["material_id"], material);
  EXPECT_EQ(first["change_type"], "inbound");
  EXPECT_EQ(first["change_quantity"], "10");
  EXPECT_EQ(first["before_quantity"], "0");
  EXPECT_EQ(first["after_quantity"], "10");
  EXPECT_EQ(first["reference_id"], 41);
  EXPECT_EQ(first["reference_type"], "inbound");
  EXPECT_EQ(first["created_at"].as_string().back(), 'Z');
  EXPECT_EQ(first["material_code"], json::value(code));
  EXPECT_EQ(first["material_name"], "螺栓");
  // The reference number is a prefix for the order type and the order id padded to eight digits:
  // 41 becomes IN-00000041.
  EXPECT_EQ(first["reference_no"], "IN-00000041");
  json::object second = rows[1].as_object();
  EXPECT_EQ(second["id"], issued);
  EXPECT_EQ(second["change_type"], "outbound");
  // Logged as "out" with quantity 3; the answer folds the direction into the sign.
  EXPECT_EQ(second["change_quantity"], "-3");
  EXPECT_EQ(second["before_quantity"], "10");
  EXPECT_EQ(second["after_quantity"], "7");
  EXPECT_EQ(second["reference_type"], "outbound");
  EXPECT_EQ(second["reference_no"], "OUT-00000042");
  EXPECT_EQ(second["material_code"], json::value(code));

  // The organization's list, newest first, ends at today's balance.
  json::value all = Read(org, "/api/stock/logs");
  const json::array& newest = all.at("items").as_array();
  ASSERT_EQ(newest.size(), 2u) << all;
  // Whole objects are compared, so each row must agree in every field between the two lists, with
  // only the order reversed.
  EXPECT_EQ(newest[0], second);
  EXPECT_EQ(newest[1], first);
}

// The direction comes from the log type and the reference from the order type. An "out" log for an
// application therefore reads as outbound, yet keeps "application" and the AP- prefix.
TEST_F(StockTest, IssuesByApplicationAreOutgoing) {
  Place place = NewPlace();
  int64_t material = NewMaterial(place.organization);
  AddLog(place, material, "in", 5);
  AddLog(place, material, "out", 2, "application", 9);
  json::value page =
      Read(place.organization, Path("/api/stock/logs/", material));
  // A material's own list runs oldest first, so index 1 is the issue: 5 - 2 leaves 3.
  json::object issue = page.at("items").as_array()[1].as_object();
  EXPECT_EQ(issue["change_type"], "outbound");
  EXPECT_EQ(issue["reference_type"], "application");
  EXPECT_EQ(issue["reference_id"], 9);
  EXPECT_EQ(issue["reference_no"], "AP-00000009");
  EXPECT_EQ(issue["change_quantity"], "-2");
  EXPECT_EQ(issue["after_quantity"], "3");
}

// Interleaved movements of three materials, one of which holds stock that
// no log explains, and of another organization. Every page of both lists,
// at several page sizes, must show each movement's true before and after.
TEST_F(StockTest, EveryPageShowsTrueBalances) {
  Place place = NewPlace();
  Place other = NewPlace();
  const int64_t org = place.organization;
  const std::vector<int64_t> materials = {NewMaterial(org), NewMaterial(org),
                                          NewMaterial(org)};
  // This material gets a log after each movement below, so the ids of the tested organization are
  // never consecutive. Any figure that summed over both organizations would be off by multiples of
  // 50.
  int64_t foreign = NewMaterial(other.organization);
  // Stock that was there before any logged movement.
  const std::map<int64_t, int64_t> opening = {
      {materials[0], 12}, {materials[1], 0}, {materials[2], 3}};

  struct Movement {
    int64_t id;
    int64_t material;
    int64_t change;
  };
  std::vector<Movement> movements;
  // Pairs of an index into materials and a signed change, 19 in all. The nets are 7, 8 and 0. The
  // third material goes 4, -2, -1, -2, 0 when only its logs count, so negative running figures are
  // covered too.
  const int64_t pattern[][2] = {{0, 10}, {1, 5},  {0, -3}, {2, 4},  {0, 4},
                                {1, -2}, {2, -6}, {0, -1}, {1, 7},  {2, 1},
                                {0, 6},  {1, -4}, {0, -2}, {2, -1}, {1, 3},
                                {0, -8}, {2, 2},  {1, -1}, {0, 1}};
  for (const auto& [index, change] : pattern) {
    int64_t material = materials[index];
    std::string type = change > 0 ? "in" : "out";
    // AddLog wants the magnitude, so the sign is moved into the type.
    int64_t id = AddLog(place, material, type, change > 0 ? change : -change,
                        change > 0 ? "inbound" : "outbound", 100 + index);
    movements.push_back({id, material, change});
    AddLog(other, foreign, "in", 50);
  }
  std::map<int64_t, int64_t> logged;  // the net of the logs, per material
  for (const Movement& m : movements) logged[m.material] += m.change;
  for (int64_t material : materials) {
    // Today's balance is the opening stock plus the net of the logs: 12 + 7 = 19, 0 + 8 = 8 and 3
    // + 0 = 3. Without the opening part, the organization's list would have no unexplained stock
    // to account for.
    AddBalance(place, material,
               std::to_string(opening.at(material) + logged[material]));
  }

  // Expected before and after per log id, whole organization and per
  // material (which counts only logged movements).
  struct Figures {
    int64_t before;
    int64_t after;
  };
  std::map<int64_t, Figures> org_wide;
  std::map<int64_t, Figures> own;
  std::map<int64_t, int64_t> balance = opening;
  std::map<int64_t, int64_t> moved;
  for (const Movement& m : movements) {
    // Both runs replay the movements in log order, and each takes its figures before adding the
    // change. They differ only in their start. After its second movement the third material stands
    // at 3 + 4 - 6 = 1 organization-wide, but at 4 - 6 = -2 in its own list.
    org_wide[m.id] = {balance[m.material], balance[m.material] + m.change};
    balance[m.material] += m.change;
    own[m.id] = {moved[m.material], moved[m.material] + m.change};
    moved[m.material] += m.change;
  }

  auto check_rows = [](const json::value& page,
                       const std::map<int64_t, Figures>& expected,
                       const std::string& where) {
    std::vector<int64_t> ids;
    for (const json::value& row : page.at("items").as_array()) {
      int64_t id = row.at("id").as_int64();
      ids.push_back(id);
      // at() throws for an id that is not expected, so a row from the other organization ends the
      // test here.
      const Figures& f = expected.at(id);
      EXPECT_EQ(row.at("before_quantity"), std::to_string(f.before).c_str())
          << where << " log " << id;
      EXPECT_EQ(row.at("after_quantity"), std::to_string(f.after).c_str())
          << where << " log " << id;
    }
    return ids;
  };

  // The small sizes cut the 19 rows at different places, so a page often starts in the middle of a
  // material's run and must still find the right balance. A limit of 100 puts everything on one
  // page.
  for (int limit : {1, 2, 3, 5, 7, 100}) {
    std::vector<int64_t> seen;
    // The last page may be short: with a limit of 7 the offsets are 0, 7 and 14, and the third
    // page has 5 rows.
    for (int offset = 0; offset < int(movements.size()); offset += limit) {
      std::string where = "limit " + std::to_string(limit) + " offset " +
                          std::to_string(offset);
      json::value page =
          Read(org, "/api/stock/logs?limit=" + std::to_string(limit) +
                        "&offset=" + std::to_string(offset));
      EXPECT_EQ(page.at("total"), movements.size());
      std::vector<int64_t> ids = check_rows(page, org_wide, "all " + where);
      seen.insert(seen.end(), ids.begin(), ids.end());
    }
    std::vector<int64_t> newest_first;
    for (auto m = movements.rbegin(); m != movements.rend(); ++m) {
      newest_first.push_back(m->id);
    }
    // Equality of the joined pages shows that no row is skipped, repeated or out of order where
    // one page meets the next.
    EXPECT_EQ(seen, newest_first) << "limit " << limit;

    for (int64_t material : materials) {
      std::vector<int64_t> oldest_first;
      for (const Movement& m : movements) {
        if (m.material == material) oldest_first.push_back(m.id);
      }
      std::vector<int64_t> own_seen;
      for (int offset = 0; offset < int(oldest_first.size()); offset += limit) {
        std::string where = "material " + std::to_string(material) + " limit " +
                            std::to_string(limit) + " offset " +
                            std::to_string(offset);
        json::value page = Read(org, Path("/api/stock/logs/", material) +
                                         "?limit=" + std::to_string(limit) +
                                         "&offset=" + std::to_string(offset));
        // The total counts this material's logs alone, 8, 6 or 5 of the 19, whatever the page
        // size.
        EXPECT_EQ(page.at("total"), oldest_first.size());
        std::vector<int64_t> ids = check_rows(page, own, where);
        own_seen.insert(own_seen.end(), ids.begin(), ids.end());
      }
      // Unlike the organization's list, the pages here join up oldest first.
      EXPECT_EQ(own_seen, oldest_first) << "material " << material;
    }
  }

  // Past the end: an empty list with the total.
  json::value beyond = Read(org, "/api/stock/logs?offset=1000");
  EXPECT_EQ(beyond.at("items"), json::array());
  EXPECT_EQ(beyond.at("total"), movements.size());
}

// A balance row that exists without any log of the material, and logs of a
// material without a balance row, still give a consistent page.
TEST_F(StockTest, LogsWithoutABalanceRowStartFromTheirNet) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  int64_t unbalanced = NewMaterial(org);
  AddLog(place, unbalanced, "in", 4);
  AddLog(place, unbalanced, "out", 1);
  json::value page = Read(org, "/api/stock/logs");
  const json::array& rows = page.at("items").as_array();
  ASSERT_EQ(rows.size(), 2u) << page;
  // Today's total counts as 0, so the opening balance is minus the net.
  EXPECT_EQ(rows[1].at("before_quantity"), "-3");
  // The newest row comes first, so this is the receipt: -3 + 4 = 1. The issue then takes 1 to 0,
  // which is where a missing balance row has to end.
  EXPECT_EQ(rows[1].at("after_quantity"), "1");
  EXPECT_EQ(rows[0].at("after_quantity"), "0");
}

}  // namespace
}  // namespace stocktest
