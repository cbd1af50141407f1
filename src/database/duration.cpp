/*
 * Adds up number-and-unit terms from left to right and returns the sum in nanoseconds.
 * ParseDuration reads each number and leaves the suffix to UnitNanos, which shares the read
 * position and moves it past the unit. One bad term rejects the whole text.
 */
#include "database/duration.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace database {
namespace {

constexpr std::array<std::pair<std::string_view, int64_t>, 7> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // micro sign
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

// Takes everything up to the next digit or dot as the unit, so "ms" is never read as "m", and
// "1h-30m" fails on the unit "h-".
std::optional<int64_t> UnitNanos(std::string_view text, size_t& pos) {
  size_t end = pos;
  while (end < text.size() && !(text[end] >= '0' && text[end] <= '9') &&
         text[end] != '.') {
    ++end;
  }
  std::string_view unit = text.substr(pos, end - pos);
  for (const auto& [name, nanos] : kUnits) {
    if (unit == name) {
      pos = end;
      return nanos;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == "0") return std::chrono::nanoseconds(0);
  if (text.empty()) return std::nullopt;

  // Long double keeps fractions like "1.5h" exact enough at nanosecond scale.
  long double total = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    long double value = 0;
    bool digits = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos++] - '0');
      digits = true;
    }
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      long double scale = 0.1L;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value += (text[pos++] - '0') * scale;
        scale /= 10;
        digits = true;
      }
    }
    // Digits on one side of the dot are enough: ".5s" and "5.s" pass, ".s" does not.
    if (!digits) return std::nullopt;
    std::optional<int64_t> unit = UnitNanos(text, pos);
    if (!unit) return std::nullopt;
    total += value * static_cast<long double>(*unit);
    // Checked after each term because converting an out-of-range value to int64_t is undefined.
    if (total > static_cast<long double>(std::numeric_limits<int64_t>::max())) {
      return std::nullopt;
    }
  }
  // Rounds the magnitude before the sign goes back on: "-1.7ns" gives 2.2 here, cut to 2, so -2.
  auto nanos = static_cast<int64_t>(total + 0.5L);
  return std::chrono::nanoseconds(negative ? -nanos : nanos);
}

}  // namespace database
