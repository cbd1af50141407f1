/*
 * Tests how a code rule turns a sequence number into a code and how prepareCodeRule validates and
 * completes such a rule. The rules come from the helper Rule. prepareCodeRule works on the object
 * it is given, so its results are read from that same object after the call, while a refusal is
 * read from the returned status.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "model/master_data.h"
#include "service/admin_master.h"

namespace {

// The defaults 0 and "" act as values not given; prepareCodeRule replaces them with 1 and active.
model::CodeRule Rule(int64_t category_id, std::string prefix, int length,
                     int64_t next = 0, std::string status = "") {
  model::CodeRule rule;
  rule.CategoryID = category_id;
  rule.Prefix = std::move(prefix);
  rule.SequenceLength = length;
  rule.NextSequence = next;
  rule.Status = std::move(status);
  return rule;
}

// The length counts only the digits after the prefix and is a minimum. With length 4, 1 is padded
// to 0001, while 10000 is written with all five digits.
TEST(FormatCodeTest, PadsToMinimumWidthAndNeverTruncates) {
  struct Case {
    std::string prefix;
    int length;
    int64_t sequence;
    std::string want;
  };
  const Case cases[] = {
      {"MAT", 4, 1, "MAT0001"},
      {"MAT", 4, 9999, "MAT9999"},
      {"MAT", 4, 10000, "MAT10000"},
      {"X-", 1, 7, "X-7"},
      {"P", 12, 42, "P000000000042"},
      {"长", 3, 5, "长005"},
      {"BIG", 2, INT64_MAX, "BIG9223372036854775807"},
  };
  for (const Case& c : cases) {
    model::CodeRule rule = Rule(1, c.prefix, c.length);
    EXPECT_EQ(rule.FormatCode(c.sequence), c.want)
        << c.prefix << " " << c.length << " " << c.sequence;
  }
}

// The ends 1 and 12 are accepted and their neighbours 0 and 13 refused. A prefix made only of
// blanks, the full-width one included, counts as missing, so trimming has to happen before this
// check.
TEST(PrepareCodeRuleTest, ChecksRangesInOrder) {
  struct Case {
    const char* name;
    int64_t category_id;
    std::string prefix;
    int length;
    std::string want_error;  // empty: accepted
  };
  const Case cases[] = {
      {"length 1", 3, "MAT", 1, ""},
      {"length 12", 3, "MAT", 12, ""},
      {"length 0", 3, "MAT", 0, "sequence_length must be between 1 and 12"},
      {"length 13", 3, "MAT", 13, "sequence_length must be between 1 and 12"},
      {"no category", 0, "MAT", 4, "category_id and prefix are required"},
      {"negative category", -2, "MAT", 4,
       "category_id and prefix are required"},
      {"blank prefix", 3, " \t\u3000", 4,
       "category_id and prefix are required"},
      // The missing prefix is reported before the bad length.
      {"both wrong", 3, "", 0, "category_id and prefix are required"},
  };
  for (const Case& c : cases) {
    model::CodeRule rule = Rule(c.category_id, c.prefix, c.length);
    util::Status prepared = service::prepareCodeRule(rule);
    if (c.want_error.empty()) {
      EXPECT_TRUE(prepared) << c.name << ": " << prepared.error().text();
    } else {
      // Fatal, because the next line reads the error, which only a refused rule has.
      ASSERT_FALSE(prepared) << c.name;
      EXPECT_EQ(prepared.error().text(), c.want_error) << c.name;
    }
  }
}

// A sequence of 0 and one of -5 both become 1, while 1 and 10000 are kept. Only an empty status is
// replaced; the others pass through as given.
TEST(PrepareCodeRuleTest, FillsDefaultsAndTrimsPrefix) {
  struct Case {
    int64_t next;
    std::string status;
    int64_t want_next;
    std::string want_status;
  };
  const Case cases[] = {
      {0, "", 1, "active"},
      {-5, "", 1, "active"},
      {1, "inactive", 1, "inactive"},
      {10000, "paused", 10000, "paused"},
  };
  for (const Case& c : cases) {
    model::CodeRule rule = Rule(1, "  MAT ", 4, c.next, c.status);
    ASSERT_TRUE(service::prepareCodeRule(rule));
    EXPECT_EQ(rule.Prefix, "MAT");
    EXPECT_EQ(rule.NextSequence, c.want_next);
    EXPECT_EQ(rule.Status, c.want_status);
  }
}

}  // namespace
