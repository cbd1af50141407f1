/*
 * Scans hand-built rows, with no database, into C++ variables and checks the value stored or the
 * error returned. MakeRow joins cells to a column description, and Single does so for one column;
 * the cell type, column kind, parse_time flag and target type then decide the conversion. Several
 * targets start with a value that would give away a skipped write.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "database/row.h"

namespace database {
namespace {

Row MakeRow(std::vector<Column> columns, std::vector<Row::Cell> cells,
            bool parse_time = true) {
  auto shape = std::make_shared<ResultShape>();
  shape->columns = std::move(columns);
  shape->parse_time = parse_time;
  return Row(shape, std::move(cells));
}

Row Single(Row::Cell cell, ColumnKind kind = ColumnKind::kText,
           bool parse_time = true, unsigned decimals = 0) {
  return MakeRow({Column{"value", kind, decimals}}, {std::move(cell)},
                 parse_time);
}

// The last field is in microseconds: 120000 is 0.12 s.
const util::CivilTime kNoon{2026, 10, 8, 12, 30, 5, 120000};

TEST(RowScanTest, NullIntoPlainTargetFailsNamingTheColumn) {
  Row row = MakeRow({{"id", ColumnKind::kInteger}, {"description"}},
                    {int64_t{7}, std::monostate()});
  int64_t id = 0;
  std::string description = "unchanged";
  util::Status status = row.Scan(id, description);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "sql: Scan error on column index 1, name \"description\": "
            "converting NULL to string is unsupported");

  // Starts with a value, so an empty result proves that NULL resets the optional.
  std::optional<std::string> maybe = "stale";
  ASSERT_TRUE(row.Scan(id, maybe));
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(maybe);
}

TEST(RowScanTest, NullIsRejectedForEveryPlainType) {
  Row row = Single(std::monostate());
  // Left unset because each scan into them must fail and nothing reads them afterwards.
  int64_t i64;
  int i;
  bool b;
  double d;
  util::Time t;
  util::Decimal dec;
  EXPECT_FALSE(row.Scan(i64));
  EXPECT_FALSE(row.Scan(i));
  EXPECT_FALSE(row.Scan(b));
  EXPECT_FALSE(row.Scan(d));
  EXPECT_FALSE(row.Scan(t));
  EXPECT_FALSE(row.Scan(dec));
  std::optional<util::Decimal> maybe_dec = util::Decimal::FromInt(1);
  EXPECT_TRUE(row.Scan(maybe_dec));
  EXPECT_FALSE(maybe_dec);
}

TEST(RowScanTest, TargetCountMustMatchColumns) {
  Row row = MakeRow({{"a"}, {"b"}}, {std::string("x"), std::string("y")});
  std::string a;
  util::Status status = row.Scan(a);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "sql: expected 2 destination arguments in Scan, not 1");
}

// Columns are converted from left to right: "x" cannot become an integer for b, so c keeps its
// text.
TEST(RowScanTest, StopsAtFirstFailure) {
  Row row = MakeRow({{"a", ColumnKind::kInteger}, {"b"}, {"c"}},
                    {int64_t{1}, std::string("x"), std::string("z")});
  int64_t a = 0;
  int64_t b = 0;
  std::string c = "untouched";
  util::Status status = row.Scan(a, b, c);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().text().find("column index 1, name \"b\""),
            std::string::npos);
  EXPECT_EQ(c, "untouched");
}

TEST(RowScanTest, IntegerConversions) {
  int64_t wide = 0;
  int narrow = 0;
  bool flag = false;
  EXPECT_TRUE(Single(std::string("-42")).Scan(wide));
  EXPECT_EQ(wide, -42);
  EXPECT_TRUE(Single(uint64_t{9}).Scan(narrow));
  EXPECT_EQ(narrow, 9);
  EXPECT_TRUE(Single(int64_t{1}).Scan(flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(Single(std::string("false")).Scan(flag));
  EXPECT_FALSE(flag);

  EXPECT_FALSE(Single(std::string("12.5")).Scan(wide));
  EXPECT_FALSE(Single(std::string("")).Scan(wide));
  // 2^64 - 1 is above the int64 maximum, 2^63 - 1.
  EXPECT_FALSE(
      Single(uint64_t{std::numeric_limits<uint64_t>::max()}).Scan(wide));
  // 2^40 does not fit a 32-bit int.
  EXPECT_FALSE(Single(int64_t{int64_t{1} << 40}).Scan(narrow));
  EXPECT_FALSE(Single(1e300).Scan(wide));
  // As a bool, 1 is accepted above but 2 is refused rather than taken as true.
  EXPECT_FALSE(Single(int64_t{2}).Scan(flag));
  EXPECT_FALSE(Single(kNoon, ColumnKind::kDateTime).Scan(wide));
}

// Trailing zeros are dropped, so "12.500000" prints as "12.5"; a failed conversion names the
// target type.
TEST(RowScanTest, DecimalsComeFromTheExactText) {
  util::Decimal value;
  ASSERT_TRUE(Single(std::string("12.500000")).Scan(value));
  EXPECT_EQ(value.ToString(), "12.5");
  ASSERT_TRUE(Single(int64_t{-3}).Scan(value));
  EXPECT_EQ(value.ToString(), "-3");
  util::Status bad = Single(std::string("abc")).Scan(value);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().text().find("util::Decimal"), std::string::npos);

  double real = 0;
  ASSERT_TRUE(Single(std::string("0.25")).Scan(real));
  EXPECT_EQ(real, 0.25);
}

TEST(RowScanTest, DateTimesNeedParseTime) {
  util::Time time;
  ASSERT_TRUE(Single(kNoon, ColumnKind::kDateTime).Scan(time));
  EXPECT_EQ(time.Format(), "2026-10-08T12:30:05.12Z");

  // With parse_time off, a time target is refused and the error points at the setting.
  util::Status off = Single(kNoon, ColumnKind::kDateTime, false).Scan(time);
  ASSERT_FALSE(off);
  EXPECT_NE(off.error().text().find("parseTime"), std::string::npos);

  // A text cell is not parsed as a time, even when it looks like one.
  EXPECT_FALSE(Single(std::string("2026-10-08 12:30:05")).Scan(time));
}

TEST(RowScanTest, DateTimeValuesAsTimeAndText) {
  struct Case {
    util::CivilTime civil;
    ColumnKind kind;
    unsigned decimals;
    bool parse_time;
    std::string text;
  };
  // With parse_time off, decimals sets the fraction digits: 120000 microseconds show nothing at 0
  // and ".120" at 3. With it on, the text is RFC 3339 in UTC without trailing zeros, so ".12" even
  // at 6 decimals. An all-zero date becomes January 1 of year 1.
  const Case cases[] = {
      {kNoon, ColumnKind::kDateTime, 0, false, "2026-10-08 12:30:05"},
      {kNoon, ColumnKind::kDateTime, 3, false, "2026-10-08 12:30:05.120"},
      {{2026, 10, 8}, ColumnKind::kDate, 0, false, "2026-10-08"},
      {kNoon, ColumnKind::kDateTime, 6, true, "2026-10-08T12:30:05.12Z"},
      {{2026, 10, 8}, ColumnKind::kDate, 0, true, "2026-10-08T00:00:00Z"},
      {{0, 0, 0}, ColumnKind::kDateTime, 0, true, "0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    std::string text;
    ASSERT_TRUE(Single(c.civil, c.kind, c.parse_time, c.decimals).Scan(text));
    EXPECT_EQ(text, c.text);
  }

  // Starts at the current time, so IsZero proves that the scan wrote the zero time.
  util::Time zero = util::Time::Now();
  ASSERT_TRUE(
      Single(util::CivilTime{0, 0, 0}, ColumnKind::kDateTime).Scan(zero));
  EXPECT_TRUE(zero.IsZero());

  // February 30 must fail rather than roll over into March.
  util::Time invalid;
  EXPECT_FALSE(
      Single(util::CivilTime{2026, 2, 30}, ColumnKind::kDate).Scan(invalid));
}

TEST(RowScanTest, NumbersAsText) {
  std::string text;
  ASSERT_TRUE(Single(int64_t{-5}).Scan(text));
  EXPECT_EQ(text, "-5");
  // The largest uint64, which a detour through int64 or double would change.
  ASSERT_TRUE(Single(uint64_t{18446744073709551615u}).Scan(text));
  EXPECT_EQ(text, "18446744073709551615");
  // The short text that reads back as the same double, not its longer exact expansion.
  ASSERT_TRUE(Single(0.1).Scan(text));
  EXPECT_EQ(text, "0.1");
}

}  // namespace
}  // namespace database
