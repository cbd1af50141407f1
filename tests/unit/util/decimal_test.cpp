/*
 * Checks that decimals parse from text, print in one normal form and compute without binary
 * rounding. Most checks go through ToString, so parsing and printing are tested together.
 */
#include "util/decimal.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(DecimalTest, ParsesAndPrintsInPlainNotation) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Equal values print alike: trailing zeros, a plus sign and the sign of zero vanish, and
  // exponents are expanded, so 1.5E-2 becomes 0.015.
  for (const Case& c : std::initializer_list<Case>{
           {"12.50", "12.5"},
           {"10", "10"},
           {"10.000", "10"},
           {"0", "0"},
           {"-0.0", "0"},
           {"-3.25", "-3.25"},
           {"+7", "7"},
           {".5", "0.5"},
           {"5.", "5"},
           {"1e3", "1000"},
           {"1.5E-2", "0.015"},
           {"0.000001", "0.000001"},
           {"99999999999999.999999", "99999999999999.999999"},
       }) {
    auto parsed = Decimal::Parse(c.in);
    ASSERT_TRUE(parsed) << c.in;
    EXPECT_EQ(parsed->ToString(), c.out) << c.in;
  }
}

TEST(DecimalTest, RejectsMalformedAndOutOfRange) {
  // Surrounding spaces are errors, not trimmed. The last three are well formed but too large or
  // too finely divided to be held.
  for (const char* text :
       {"", "-", ".", "abc", "1.2.3", "1e", "1x", " 1", "1 ", "0x10", "1e400",
        "12345678901234567890123", "0.0000000000000000001"}) {
    EXPECT_FALSE(Decimal::Parse(text)) << text;
  }
}

TEST(DecimalTest, ArithmeticIsExact) {
  Decimal a = *Decimal::Parse("0.1");
  Decimal b = *Decimal::Parse("0.2");
  // With doubles this sum would print as 0.30000000000000004 at full precision.
  EXPECT_EQ((a + b).ToString(), "0.3");
  EXPECT_EQ((a - b).ToString(), "-0.1");
  EXPECT_EQ(Decimal::FromInt(5) - *Decimal::Parse("5.000"), Decimal());
  EXPECT_LT(*Decimal::Parse("-1"), Decimal());
  // Order follows value, not digits: 25 is less than 249, yet 2.5 is greater than 2.49.
  EXPECT_GT(*Decimal::Parse("2.5"), *Decimal::Parse("2.49"));
  EXPECT_TRUE((a - a).IsZero());
  EXPECT_TRUE((-a).IsNegative());
}

}  // namespace
}  // namespace util
