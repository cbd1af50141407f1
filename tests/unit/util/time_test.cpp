/*
 * Checks conversion between text, civil fields, Unix seconds and the time type, with Format giving
 * UTC text to compare.
 */
#include "util/time.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(TimeTest, ZeroTimeIsYearOne) {
  // A default value is year one, not the Unix epoch, so 1970 remains a real time.
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Format(), "0001-01-01T00:00:00Z");
}

TEST(TimeTest, FormatsRfc3339WithFractionOnlyWhenPresent) {
  EXPECT_EQ(Time::FromUnixSeconds(0).Format(), "1970-01-01T00:00:00Z");
  Time t = Time::FromCivil({2026, 10, 8, 9, 30, 0, 0});
  EXPECT_EQ(t.Format(), "2026-10-08T09:30:00Z");
  // The last field is in microseconds: 120000 is 0.12 s, printed without trailing zeros.
  EXPECT_EQ(Time::FromCivil({2026, 10, 8, 9, 30, 0, 120000}).Format(),
            "2026-10-08T09:30:00.12Z");
  EXPECT_EQ(Time::FromUnixSeconds(t.UnixSeconds()), t);
}

TEST(TimeTest, ParsesCommonFormsToUtc) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An offset is subtracted to reach UTC, so 17:30 at +08:00 becomes 09:30. Text without a zone is
  // read as UTC, and a bare date as midnight.
  for (const Case& c : std::initializer_list<Case>{
           {"2026-10-08T09:30:00Z", "2026-10-08T09:30:00Z"},
           {"2026-10-08T17:30:00+08:00", "2026-10-08T09:30:00Z"},
           {"2026-10-08 09:30:00", "2026-10-08T09:30:00Z"},
           {"2026-10-08", "2026-10-08T00:00:00Z"},
           {"2026-10-08T09:30:00.5Z", "2026-10-08T09:30:00.5Z"},
       }) {
    auto parsed = Time::Parse(c.in);
    ASSERT_TRUE(parsed) << c.in;
    EXPECT_EQ(parsed->Format(), c.out) << c.in;
  }
  // Days are checked against the month, so February 30 fails instead of rolling into March; a time
  // without seconds fails too.
  for (const char* bad :
       {"", "2026-13-01", "2026-02-30", "2026-10-08T25:00:00Z",
        "2026-10-08T09:30", "yesterday", "2026-10-08Tx"}) {
    EXPECT_FALSE(Time::Parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace util
