/*
 * Checks how LastDays turns an instant and a clock offset into a run of calendar days and the UTC
 * instant at which the first of them begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/dashboard.h"
#include "util/time.h"

namespace {

TEST(LastDaysTest, CalendarDaysOfTheCallersClock) {
  struct Case {
    std::string now;
    // Minutes east of UTC. With 480, 23:30Z on the 8th is 07:30 on the 9th, so three days start on
    // the 7th, whose local midnight is 16:00Z on the 6th.
    int offset;
    std::string since;
    std::vector<std::string> days;
  } cases[] = {
      {"2026-10-08T23:30:00Z",
       0,
       "2026-10-06T00:00:00Z",
       {"2026-10-06", "2026-10-07", "2026-10-08"}},
      // Already the 9th in UTC+8.
      {"2026-10-08T23:30:00Z",
       480,
       "2026-10-06T16:00:00Z",
       {"2026-10-07", "2026-10-08", "2026-10-09"}},
      // Still the 7th in UTC-5.
      {"2026-10-08T03:00:00Z",
       -300,
       "2026-10-05T05:00:00Z",
       {"2026-10-05", "2026-10-06", "2026-10-07"}},
      {"2027-01-01T00:00:00Z",
       0,
       "2026-12-30T00:00:00Z",
       {"2026-12-30", "2026-12-31", "2027-01-01"}},
      {"2028-03-01T12:00:00Z",
       0,
       "2028-02-28T00:00:00Z",
       {"2028-02-28", "2028-02-29", "2028-03-01"}},
      {"1969-12-31T12:00:00Z",
       0,
       "1969-12-29T00:00:00Z",
       {"1969-12-29", "1969-12-30", "1969-12-31"}},
  };
  // The 1969 case has negative Unix seconds, where rounding towards zero would land on the wrong
  // day.
  for (const Case& c : cases) {
    service::DayWindow window =
        service::LastDays(*util::Time::Parse(c.now), c.offset, 3);
    EXPECT_EQ(window.Since.Format(), c.since) << c.now << " " << c.offset;
    EXPECT_EQ(window.Days, c.days) << c.now << " " << c.offset;
  }
}

}  // namespace
