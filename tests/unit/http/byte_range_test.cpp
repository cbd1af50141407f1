/*
 * Pins how SelectRange maps a Range header and a file size to the whole file, one partial range or
 * an unsatisfiable request. Offset and length are compared only for partial results.
 */
#include "http/byte_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http {
namespace {

using Outcome = RangeSelection::Outcome;

// The last byte is 9, so "bytes=8-100" is clipped to 8-9 and has length 2. A suffix counts from
// the end: "bytes=-3" starts at 10 - 3 = 7, and "bytes=-30" is clipped to start at 0.
TEST(SelectRangeTest, SingleRangesAgainstTenBytes) {
  struct Case {
    std::string header;
    Outcome outcome;
    uint64_t offset = 0;
    uint64_t length = 0;
  };
  const std::vector<Case> cases = {
      {"", Outcome::kWhole},
      {"bytes=0-4", Outcome::kPartial, 0, 5},
      {"bytes=2-2", Outcome::kPartial, 2, 1},
      {"bytes=5-", Outcome::kPartial, 5, 5},
      {"bytes=8-100", Outcome::kPartial, 8, 2},
      {"bytes=-3", Outcome::kPartial, 7, 3},
      {"bytes=-30", Outcome::kPartial, 0, 10},
      {"Bytes= 1-2 ", Outcome::kPartial, 1, 2},
      {"bytes=10-", Outcome::kUnsatisfiable},
      {"bytes=10-20", Outcome::kUnsatisfiable},
      {"bytes=-0", Outcome::kUnsatisfiable},
      // Malformed or not a single byte range: the whole file.
      {"bytes=4-2", Outcome::kWhole},
      {"bytes=0-1,4-5", Outcome::kWhole},
      {"bytes=a-b", Outcome::kWhole},
      {"bytes=-", Outcome::kWhole},
      {"bytes=+1-2", Outcome::kWhole},
      {"bytes=99999999999999999999-", Outcome::kWhole},
      {"items=0-1", Outcome::kWhole},
  };
  for (const Case& c : cases) {
    RangeSelection selection = SelectRange(c.header, 10);
    EXPECT_EQ(selection.outcome, c.outcome) << c.header;
    if (c.outcome == Outcome::kPartial) {
      EXPECT_EQ(selection.range.offset, c.offset) << c.header;
      EXPECT_EQ(selection.range.length, c.length) << c.header;
    }
  }
}

// Even offset 0 lies past the end of an empty file, yet a request without a range still gets the
// whole, empty file.
TEST(SelectRangeTest, EmptyFileSatisfiesNoRange) {
  EXPECT_EQ(SelectRange("bytes=0-", 0).outcome, Outcome::kUnsatisfiable);
  EXPECT_EQ(SelectRange("bytes=-5", 0).outcome, Outcome::kUnsatisfiable);
  EXPECT_EQ(SelectRange("", 0).outcome, Outcome::kWhole);
}

}  // namespace
}  // namespace http
