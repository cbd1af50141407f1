#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// An exact decimal number: coefficient * 10^-scale, kept normalised (no
// trailing fractional zeros). Values up to 19 integer digits and 18
// fractional digits are exact; balances are DECIMAL(20,6) in the database.
class Decimal {
 public:
  static constexpr int kMaxScale = 18;
  static constexpr int kMaxIntegerDigits = 19;

  Decimal() = default;
  static Decimal FromInt(int64_t value);
  // Plain ("12.50", "-3", ".5", "+7") or exponent ("1.5e3") notation.
  // Out-of-range values and anything else yield nullopt.
  static std::optional<Decimal> Parse(std::string_view text);

  // Plain notation without trailing fractional zeros: "12.5", "10", "0".
  std::string ToString() const;

  bool IsZero() const { return coefficient_ == 0; }
  bool IsNegative() const { return coefficient_ < 0; }
  int scale() const { return scale_; }

  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  Decimal(__int128 coefficient, int scale);
  void Normalize();

  __int128 coefficient_ = 0;
  int scale_ = 0;
};

}  // namespace util
