/*
 * Checks the two decisions made from a file's entity tag and modification time: whether a
 * conditional request can be answered as not modified, and whether a range request may still be
 * served as a range.
 */
#include "http/conditional_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t kModified = 784111777;
// The tag is weak, so the strong match in the range test needs Validators of its own.
const Validators kFile{R"(W/"a-1")", kModified};

TEST(IsNotModifiedTest, EntityTagsDecideBeforeDates) {
  struct Case {
    std::string if_none_match, if_modified_since;
    bool not_modified;
  };
  const std::vector<Case> cases = {
      {"", "", false},
      {R"(W/"a-1")", "", true},
      {R"("a-1")", "", true},  // weak comparison
      {R"("x", W/"a-1")", "", true},
      {"*", "", true},
      {R"(W/"a-2")", "", false},
      // A tag list that does not match wins over a date that would.
      {R"(W/"a-2")", "Sun, 06 Nov 1994 08:49:37 GMT", false},
      {"", "Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"", "Mon, 07 Nov 1994 00:00:00 GMT", true},
      {"", "Sun, 06 Nov 1994 08:49:36 GMT", false},
      {"", "Sunday, 06-Nov-94 08:49:37 GMT", true},
      {"", "Sun Nov  6 08:49:37 1994", true},
      {"", "yesterday", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNotModified(c.if_none_match, c.if_modified_since, kFile),
              c.not_modified)
        << c.if_none_match << " | " << c.if_modified_since;
  }
}

// An empty condition holds. A date must equal the modification time exactly: one second later
// already fails here, though IsNotModified accepts later dates. A weak tag fails even when both
// sides are identical.
TEST(RangeConditionHoldsTest, WeakTagsNeverValidateRanges) {
  EXPECT_TRUE(RangeConditionHolds("", kFile));
  EXPECT_TRUE(RangeConditionHolds("Sun, 06 Nov 1994 08:49:37 GMT", kFile));
  EXPECT_FALSE(RangeConditionHolds("Sun, 06 Nov 1994 08:49:38 GMT", kFile));
  EXPECT_FALSE(RangeConditionHolds(R"(W/"a-1")", kFile));
  EXPECT_FALSE(RangeConditionHolds(R"("a-1")", kFile));
  EXPECT_TRUE(RangeConditionHolds(R"("s")", Validators{R"("s")", kModified}));
}

}  // namespace
}  // namespace http
