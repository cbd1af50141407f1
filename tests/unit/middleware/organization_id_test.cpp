/*
 * Pins down which texts count as an organization id: ASCII digits only, with a value from 1 to the
 * largest int64_t.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "middleware/organization.h"

namespace middleware {
namespace {

TEST(ParseOrganizationIDTest, AcceptsOnlyPositiveASCIIDecimalWithinInt64) {
  // Leading zeros are allowed, so 007 is 7, but 000 is still zero and refused. 9223372036854775808
  // is one past the limit and must be refused, not wrapped.
  struct Case {
    std::string value;
    std::optional<int64_t> id;
  } cases[] = {
      {"7", 7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"000", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {"5a", std::nullopt},
      {"5 5", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"５", std::nullopt},  // full-width digit
      {"9223372036854775808", std::nullopt},
      {"12345678901234567890", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseOrganizationID(c.value), c.id) << "'" << c.value << "'";
  }
}

}  // namespace
}  // namespace middleware
