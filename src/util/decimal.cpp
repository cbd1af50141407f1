/*
 * Does exact decimal arithmetic on a 128-bit integer coefficient and a count of fractional digits.
 * Text enters through Parse, which bounds the digits it accepts. The private constructor
 * normalises what Parse, FromInt and the operators build, so equal numbers share one
 * representation. Addition and comparison first bring both operands to the larger scale, and
 * subtraction adds the negated operand.
 */
#include "util/decimal.h"

#include <algorithm>

namespace util {
namespace {

// Expects a small, non-negative n: 10^38 is the largest power a signed 128-bit integer holds, and
// a negative n yields 1.
__int128 Pow10(int n) {
  __int128 value = 1;
  for (int i = 0; i < n; ++i) value *= 10;
  return value;
}

}  // namespace

Decimal::Decimal(__int128 coefficient, int scale)
    : coefficient_(coefficient), scale_(scale) {
  Normalize();
}

void Decimal::Normalize() {
  // 1250 at scale 2 becomes 125 at scale 1. The loop stops at scale 0, so the integer 100 keeps
  // its zeros.
  while (scale_ > 0 && coefficient_ % 10 == 0) {
    coefficient_ /= 10;
    --scale_;
  }
  if (coefficient_ == 0) scale_ = 0;
}

Decimal Decimal::FromInt(int64_t value) { return Decimal(value, 0); }

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  std::string integer_digits;
  std::string fraction_digits;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    integer_digits += text[pos++];
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction_digits += text[pos++];
    }
  }
  // A lone sign, "." or "e5" has no digits and is refused, while "5." and ".5" pass.
  if (integer_digits.empty() && fraction_digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponent_negative = text[pos] == '-';
      ++pos;
    }
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Growth stops once the value reaches 1000, so it stays below 10000 however many digits
      // follow; the digits are still consumed.
      if (exponent < 1000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (pos != text.size()) return std::nullopt;

  // Shift the decimal point by the exponent, then drop insignificant zeros.
  std::string digits = integer_digits + fraction_digits;
  // "1.5e3" has digits "15" and point 1 + 3 = 4, so two zeros are appended, giving "1500".
  // "1.5e-3" has point -2, so two zeros go in front and the fraction is "0015".
  int64_t point = int64_t(integer_digits.size()) + exponent;
  if (point < 0) {
    digits.insert(0, size_t(-point), '0');
    point = 0;
  }
  if (point > int64_t(digits.size())) {
    digits.append(size_t(point - int64_t(digits.size())), '0');
  }
  std::string whole = digits.substr(0, size_t(point));
  std::string fraction = digits.substr(size_t(point));
  // An all-zero `whole` makes the search return npos, which min turns into the full length,
  // leaving it empty.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // At most 19 + 18 = 37 digits pass, which the 128-bit coefficient can hold. Zeros already
  // dropped do not count.
  if (whole.size() > size_t(kMaxIntegerDigits) ||
      fraction.size() > size_t(kMaxScale)) {
    return std::nullopt;
  }
  __int128 coefficient = 0;
  for (char c : whole + fraction) coefficient = coefficient * 10 + (c - '0');
  return Decimal(negative ? -coefficient : coefficient, int(fraction.size()));
}

std::string Decimal::ToString() const {
  // Negating as unsigned is defined even for the smallest signed value.
  unsigned __int128 magnitude =
      coefficient_ < 0 ? -(unsigned __int128)coefficient_ : coefficient_;
  std::string digits;
  // Digits come out in reverse: 5 at scale 2 gives "5", is padded to "500", reversed to "005" and
  // printed as "0.05".
  do {
    digits += char('0' + int(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  while (digits.size() <= size_t(scale_)) digits += '0';
  std::reverse(digits.begin(), digits.end());
  std::string out = coefficient_ < 0 ? "-" : "";
  size_t point = digits.size() - size_t(scale_);
  out.append(digits, 0, point);
  if (scale_ > 0) {
    out += '.';
    out.append(digits, point, std::string::npos);
  }
  return out;
}

Decimal Decimal::operator-() const { return Decimal(-coefficient_, scale_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
  int scale = std::max(a.scale_, b.scale_);
  // 12.5 + 0.25 becomes 125 * 10 + 25 = 1275 at scale 2, which is 12.75.
  return Decimal(a.coefficient_ * Pow10(scale - a.scale_) +
                     b.coefficient_ * Pow10(scale - b.scale_),
                 scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  int scale = std::max(a.scale_, b.scale_);
  __int128 left = a.coefficient_ * Pow10(scale - a.scale_);
  __int128 right = b.coefficient_ * Pow10(scale - b.scale_);
  if (left < right) return std::strong_ordering::less;
  if (left > right) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace util
