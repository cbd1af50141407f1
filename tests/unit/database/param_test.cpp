/*
 * Checks which variant alternative an argument is stored as, at compile time for types that must
 * be refused and at run time for the rest. Integers widen to 64 bits by signedness, float becomes
 * double, and nullptr, nullopt and an empty optional become null.
 */
#include "database/param.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

namespace database {
namespace {

// Pointers must not silently become a bool argument.
static_assert(!std::constructible_from<Param, const Param*>);
// An array decays to a pointer, which converts to bool.
static_assert(!std::constructible_from<Param, const Param (&)[2]>);
static_assert(!std::constructible_from<Param, const int*>);

template <typename T>
bool Holds(const Param& param) {
  return std::holds_alternative<T>(param.value());
}

TEST(ParamTest, EachArgumentKeepsItsType) {
  EXPECT_TRUE(Holds<int64_t>(Param(7)));
  EXPECT_TRUE(Holds<int64_t>(Param(int16_t{-7})));
  EXPECT_TRUE(Holds<uint64_t>(Param(7u)));
  EXPECT_TRUE(Holds<bool>(Param(true)));
  EXPECT_TRUE(Holds<double>(Param(0.5f)));
  // A literal decays to a char pointer, and the built-in conversion to bool outranks the one to
  // std::string.
  EXPECT_TRUE(Holds<std::string>(Param("literal")));
  EXPECT_TRUE(Holds<std::string>(Param(std::string_view("view"))));
  EXPECT_TRUE(Holds<util::Time>(Param(util::Time())));
  EXPECT_TRUE(Holds<util::Decimal>(Param(util::Decimal())));
  EXPECT_TRUE(Param(nullptr).is_null());
  EXPECT_TRUE(Param(std::nullopt).is_null());
  EXPECT_TRUE(Param(std::optional<int64_t>()).is_null());
  EXPECT_EQ(std::get<int64_t>(Param(std::optional<int64_t>(5)).value()), 5);
  EXPECT_EQ(
      std::get<std::string>(Param(std::optional<std::string>("x")).value()),
      "x");
}

}  // namespace
}  // namespace database
