#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// Broken-down UTC wall-clock time.
struct CivilTime {
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// A point in time in UTC with microsecond resolution. The default value is
// the zero time, 0001-01-01T00:00:00Z, which is what a never-set field holds.
class Time {
 public:
  Time() = default;

  static Time Now();
  static Time FromUnixSeconds(int64_t seconds);
  static Time FromUnixMicros(int64_t micros);
  static Time FromCivil(const CivilTime& civil);
  // Accepts RFC 3339 ("2026-10-08T09:30:00Z", offsets, fractions) and the
  // plain "2026-10-08 09:30:00" / "2026-10-08" forms; converts to UTC.
  static std::optional<Time> Parse(std::string_view text);

  bool IsZero() const { return micros_ == kZeroMicros; }
  int64_t UnixSeconds() const;  // floor
  int64_t UnixMicros() const { return micros_; }
  CivilTime Civil() const;

  // RFC 3339 in UTC; fractional seconds only when non-zero, without
  // trailing zeros.
  std::string Format() const;

  friend auto operator<=>(const Time&, const Time&) = default;

 private:
  static constexpr int64_t kZeroMicros = -62135596800LL * 1000000;
  explicit Time(int64_t micros) : micros_(micros) {}

  int64_t micros_ = kZeroMicros;
};

}  // namespace util
