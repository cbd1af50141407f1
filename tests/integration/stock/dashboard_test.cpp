// The dashboard's figures: counts, stock per major category and the daily
// movements of the last 30 days, each for the organization alone.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stock_fixture.h"

namespace stocktest {
namespace {

using identitytest::Keys;

// Inbound and outbound quantity per day.
using Days = std::map<std::string, std::pair<int64_t, int64_t>>;

// The days with movements; fails the test unless there are 30 days in a
// row ending `today`.
Days Movements(const json::value& dashboard, const std::string& today) {
  const json::array& days = dashboard.at("daily_movements").as_array();
  EXPECT_EQ(days.size(), 30u);
  Days moved;
  std::string previous;
  for (const json::value& day : days) {
    std::string label(day.at("day").as_string());
    // Labels have the form year-month-day, so comparing them as text compares the dates. A
    // repeated day or a descending order fails here; the empty start value is below every label.
    EXPECT_LT(previous, label);
    previous = label;
    int64_t in = day.at("inbound").as_int64();
    int64_t out = day.at("outbound").as_int64();
    // Days with no movement are dropped, so a test lists only the days it wrote to.
    if (in != 0 || out != 0) moved[label] = {in, out};
  }
  EXPECT_EQ(previous, today);
  return moved;
}

// Each test makes new organizations with NewPlace, so rows left by other tests cannot change the
// figures it expects.
class DashboardTest : public StockTest {
 protected:
  // A log whose time is a UTC DATETIME expression.
  static void AddLogAt(const Place& place, int64_t material,
                       const std::string& type, int64_t quantity,
                       const std::string& at) {
    AddLog(place, material, type, quantity, "inbound", 1, at);
  }
  // The database's UTC date `back` days ago, as "2026-10-08".
  static std::string DayBefore(int back, int utc_offset_minutes = 0) {
    // The offset is added before the time is cut down to a date. At 20:00 UTC an offset of 480
    // gives 04:00 of the next day, so `back` of 0 then yields tomorrow's UTC date. The database's
    // clock is used so that test data and expectations agree.
    return Scalar("SELECT DATE(UTC_TIMESTAMP() + INTERVAL " +
                  std::to_string(utc_offset_minutes) + " MINUTE - INTERVAL " +
                  std::to_string(back) + " DAY)");
  }
};

TEST_F(DashboardTest, FiguresOfASmallOrganization) {
  Place place = NewPlace();
  const int64_t org = place.organization;
  Categories steel = NewCategories(org);
  // Copper is a second category below the same top as steel.sub, so stock from both must fold into
  // that one top category.
  int64_t copper = NewCategory(org, Unique("CU"), steel.top);
  Categories tools = NewCategories(org);

  int64_t low = NewMaterial(org, "螺栓", steel.sub);
  int64_t split = NewMaterial(org, "铜线", copper);
  int64_t hammer = NewMaterial(org, "锤", tools.sub);
  // Has no category, so its stock belongs to the entry with a null id.
  int64_t bare = NewMaterial(org, "杂项");
  NewMaterial(org, "新料", steel.sub);  // never moved: counted, no stock
  int64_t gone = NewMaterial(org, "旧料", steel.sub, "obsolete");
  int64_t direct = NewMaterial(org, "直属", steel.top);

  AddBalance(place, low, "3");
  // A stock of 3 against a threshold of 5 makes this the one low material. The hammer below has 10
  // against 20, but the false in its rule keeps it out of the count.
  AddRule(org, place.warehouse, low, "5", true);
  AddBalance(place, split, "2");
  // A second balance of the same material under another location id; the two must be added up to
  // 2.5.
  AddBalance(place, split, "0.5", place.location + 100000);
  AddBalance(place, hammer, "10");
  AddRule(org, place.warehouse, hammer, "20", false);
  AddBalance(place, bare, "1");
  AddBalance(place, gone, "7");
  AddBalance(place, direct, "0.25");

  AddLogAt(place, low, "in", 10, "UTC_DATE() + INTERVAL 1 MINUTE");
  AddLogAt(place, low, "out", 3, "UTC_DATE() + INTERVAL 2 MINUTE");
  AddLogAt(place, split, "in", 4, "UTC_DATE() - INTERVAL 2 DAY");
  AddLogAt(place, hammer, "in", 6, "UTC_DATE() - INTERVAL 2 DAY");
  // The first instant of the window, and the last one before it.
  AddLogAt(place, hammer, "out", 1, "UTC_DATE() - INTERVAL 29 DAY");
  AddLogAt(place, hammer, "in", 100,
           "UTC_DATE() - INTERVAL 29 DAY - INTERVAL 1 SECOND");

  json::value dashboard = Read(org, "/api/dashboard");
  EXPECT_EQ(Keys(dashboard.as_object()),
            (std::vector<std::string>{"material_count", "low_stock_count",
                                      "stock_by_category", "daily_movements"}));
  // Active materials, the never-moved one included, the obsolete one not.
  EXPECT_EQ(dashboard.at("material_count"), 6);
  EXPECT_EQ(dashboard.at("low_stock_count"), 1);
  // The dashboard and the warning list must agree on what counts as low.
  EXPECT_EQ(dashboard.at("low_stock_count"),
            Read(org, "/api/stock/warning").at("total"));

  struct Category {
    json::value id;
    std::string total;
  };
  // The entries are expected with the largest total first.
  const std::vector<Category> want = {
      {json::value(tools.top), "10"},
      {json::value(steel.top), "5.75"},  // 3 + 2.5 + 0.25; the obsolete 7 not
      {json::value(nullptr), "1"},
  };
  const json::array& categories = dashboard.at("stock_by_category").as_array();
  ASSERT_EQ(categories.size(), want.size()) << dashboard;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(categories[i].at("category_id"), want[i].id) << categories[i];
    // Totals arrive as decimal text without padding, "10" and "5.75", and are compared exactly,
    // with no floating-point rounding.
    EXPECT_EQ(categories[i].at("total_on_hand"), want[i].total.c_str())
        << categories[i];
  }
  EXPECT_EQ(Keys(categories[0].as_object()),
            (std::vector<std::string>{"category_id", "category_code",
                                      "category_name", "total_on_hand"}));
  EXPECT_EQ(categories[1].at("category_code"), steel.top_code.c_str());
  EXPECT_EQ(categories[1].at("category_name"), "类");
  // The entry without a category still has the code field, as an empty string and not null.
  EXPECT_EQ(categories[2].at("category_code"), "");

  // Today has 10 in and 3 out, and two days ago the 4 and 6 of two materials make 10. The day at
  // the edge shows only its 1 out: the 100 written one second before it must not appear.
  EXPECT_EQ(Movements(dashboard, DayBefore(0)),
            (Days{{DayBefore(29), {0, 1}},
                  {DayBefore(2), {10, 0}},
                  {DayBefore(0), {10, 3}}}));
}

TEST_F(DashboardTest, DaysAreTheCallersCalendarDays) {
  struct Case {
    int offset;
    std::string at;    // UTC
    bool another_day;  // than the log's UTC day
  } cases[] = {
      {0, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 23 HOUR", false},
      // 07:00 the next day in UTC+8.
      {480, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 23 HOUR", true},
      // 22:00 the day before in UTC-5.
      {-300, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 3 HOUR", true},
      // The far ends: midnight of the next day, 23:00 of the day before.
      {840, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 10 HOUR", true},
      {-720, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 11 HOUR", true},
      // UTC+5:45 starts its days on a quarter hour of UTC: 23:59, 00:00.
      {345, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 1094 MINUTE", false},
      {345, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 1095 MINUTE", true},
      // A clock seven minutes ahead does not: 23:59 and 00:00 there.
      {7, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 1432 MINUTE", false},
      {7, "UTC_DATE() - INTERVAL 5 DAY + INTERVAL 1433 MINUTE", true},
  };
  // The minute cases sit on either side of midnight: 1094 + 345 = 1439 is 23:59, and 1095 + 345 =
  // 1440 is 00:00 of the next day. In the same way 1432 + 7 and 1433 + 7 enclose midnight for the
  // odd offset.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + c.at);
    Place place = NewPlace();
    int64_t material = NewMaterial(place.organization);
    AddLogAt(place, material, "in", 2, c.at);
    std::string offset = std::to_string(c.offset);
    std::string day =
        Scalar("SELECT DATE(" + c.at + " + INTERVAL " + offset + " MINUTE)");
    // Checks the table itself: a time that does not cross midnight as its flag says would
    // otherwise weaken the case unnoticed.
    EXPECT_EQ(day != Scalar("SELECT DATE(" + c.at + ")"), c.another_day);
    json::value dashboard =
        Read(place.organization, "/api/dashboard?utc_offset=" + offset);
    // The window moves with the caller too, so its last day is today at that offset and not the
    // UTC date.
    EXPECT_EQ(Movements(dashboard, DayBefore(0, c.offset)),
              (Days{{day, {2, 0}}}));
  }
}

TEST_F(DashboardTest, BadOffsetsAreRefused) {
  Place place = NewPlace();
  // 841 and -721 are one past the limits, and the last value is too long for a 64-bit number. An
  // empty value is refused, although leaving the parameter out is fine.
  for (const char* bad :
       {"", "abc", "1.5", "841", "-721", "+60", "99999999999999999999"}) {
    EXPECT_TRUE(IsFailure(
        Get(place.organization,
            std::string("/api/dashboard?utc_offset=") + bad),
        400, "utc_offset must be whole minutes east of UTC, from -720 to 840"))
        << bad;
  }
  // A bare plus in a query stands for a space, so "+60" above arrives as " 60" and is refused,
  // while %2B carries a real plus sign.
  EXPECT_EQ(Get(place.organization, "/api/dashboard?utc_offset=%2B60").status,
            200);
}

TEST_F(DashboardTest, CountsOnlyTheOrganizationsOwnRows) {
  Place empty = NewPlace();
  Place other = NewPlace();
  Categories categories = NewCategories(other.organization);
  int64_t material = NewMaterial(other.organization, "螺栓", categories.sub);
  AddBalance(other, material, "2");
  AddRule(other.organization, other.warehouse, material, "5", true);
  AddLog(other, material, "in", 2);

  // Every figure has a row in the other organization that would show up here if its query missed
  // the organization filter.
  json::value mine = Read(empty.organization, "/api/dashboard");
  EXPECT_EQ(mine.at("material_count"), 0);
  EXPECT_EQ(mine.at("low_stock_count"), 0);
  // No stock is an empty array, not null, and the days are still all listed, which Movements
  // checks.
  EXPECT_EQ(mine.at("stock_by_category"), json::array());
  EXPECT_EQ(Movements(mine, DayBefore(0)), Days{});

  // Reading as the owner proves that the rows do count, so the zeros above are not the result of a
  // set-up that stored nothing.
  json::value theirs = Read(other.organization, "/api/dashboard");
  EXPECT_EQ(theirs.at("material_count"), 1);
  EXPECT_EQ(theirs.at("low_stock_count"), 1);
  EXPECT_EQ(theirs.at("stock_by_category").as_array().size(), 1u);
  EXPECT_EQ(Movements(theirs, DayBefore(0)), (Days{{DayBefore(0), {2, 0}}}));
}

TEST_F(DashboardTest, NeedsAMemberOfAValidOrganization) {
  const std::string invalid =
      "请选择有效的公司（X-Organization-ID 必须为正整数）";
  EXPECT_EQ(Call(member(), org_a(), "GET", "/api/dashboard").status, 200);
  // The same user and token as the line before; only the organization differs, so the 403 is about
  // membership.
  EXPECT_EQ(Call(member(), org_b(), "GET", "/api/dashboard").status, 403);
  EXPECT_TRUE(IsFailure(Call(member(), std::nullopt, "GET", "/api/dashboard"),
                        400, invalid));
  // Sent with the admin's token, so the refusal is about the header value and not about a missing
  // membership.
  for (const char* header : {"abc", "0", "-3", "1.5", ""}) {
    testsupport::HeaderList headers = identitytest::Bearer(admin());
    headers.emplace_back("X-Organization-ID", header);
    EXPECT_TRUE(IsFailure(
        testsupport::Request(port(), "GET", "/api/dashboard", headers), 400,
        invalid))
        << header;
  }
  // An empty token with a valid organization gives 401, so a known organization does not stand in
  // for a login.
  EXPECT_EQ(Call("", org_a(), "GET", "/api/dashboard").status, 401);
}

}  // namespace
}  // namespace stocktest
