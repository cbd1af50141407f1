/*
 * Converts between a signed count of microseconds since the Unix epoch, civil UTC fields and RFC
 * 3339 text. Format goes through Civil; Parse fills and checks a CivilTime, passes it to FromCivil
 * and then removes the zone offset. std::chrono does the calendar arithmetic, and floor division
 * puts instants before 1970 in the right day and second.
 */
#include "util/time.h"

#include <fmt/format.h>

#include <chrono>

namespace util {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

// Rounds towards negative infinity, where C++ division truncates towards zero: -1 / 1000000 is 0,
// but the microsecond before the epoch belongs to second -1.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads exactly `width` digits at `pos`.
std::optional<int> Digits(std::string_view text, size_t& pos, size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < width; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Moves only after all the digits were read, so a failed read leaves `pos` where it was.
  pos += width;
  return value;
}

// Leaves `pos` alone on a mismatch, which lets Parse probe for an optional part such as the
// fraction.
bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

Time Time::Now() {
  auto now = std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now());
  return Time(now.time_since_epoch().count());
}

Time Time::FromUnixSeconds(int64_t seconds) {
  return Time(seconds * kMicrosPerSecond);
}

Time Time::FromUnixMicros(int64_t micros) { return Time(micros); }

Time Time::FromCivil(const CivilTime& c) {
  // The year and month must be valid, or the conversion to sys_days is unspecified; Parse checks
  // the date before calling.
  sys_days day =
      year_month_day{std::chrono::year(c.year), std::chrono::month(c.month),
                     std::chrono::day(c.day)};
  // Before 1970 the day count is negative while the time of day is still added:
  // 1969-12-31T23:59:59 is -86400 + 86399 = -1 second.
  int64_t micros =
      day.time_since_epoch().count() * kMicrosPerDay +
      (int64_t{c.hour} * 3600 + c.minute * 60 + c.second) * kMicrosPerSecond +
      c.microsecond;
  return Time(micros);
}

int64_t Time::UnixSeconds() const {
  return FloorDiv(micros_, kMicrosPerSecond);
}

CivilTime Time::Civil() const {
  // For -1 microsecond the day is -1 and in_day is 86399999999, which gives 23:59:59.999999 on
  // 1969-12-31. With the floor in_day is never negative, so neither are the time fields.
  int64_t day_number = FloorDiv(micros_, kMicrosPerDay);
  int64_t in_day = micros_ - day_number * kMicrosPerDay;
  year_month_day ymd{sys_days{days{day_number}}};
  CivilTime c;
  c.year = int(ymd.year());
  c.month = int(unsigned(ymd.month()));
  c.day = int(unsigned(ymd.day()));
  int64_t seconds = in_day / kMicrosPerSecond;
  c.hour = int(seconds / 3600);
  c.minute = int(seconds / 60 % 60);
  c.second = int(seconds % 60);
  c.microsecond = int(in_day % kMicrosPerSecond);
  return c;
}

std::string Time::Format() const {
  CivilTime c = Civil();
  std::string out =
      fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month,
                  c.day, c.hour, c.minute, c.second);
  // Padding to six digits keeps leading zeros: 50000 becomes "050000" and prints as ".05". The
  // non-zero check ensures the trimming loop meets a digit to stop at.
  if (c.microsecond != 0) {
    std::string fraction = fmt::format("{:06d}", c.microsecond);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

std::optional<Time> Time::Parse(std::string_view text) {
  size_t pos = 0;
  CivilTime c;
  auto year = Digits(text, pos, 4);
  if (!year || !Expect(text, pos, '-')) return std::nullopt;
  auto month = Digits(text, pos, 2);
  if (!month || !Expect(text, pos, '-')) return std::nullopt;
  auto day = Digits(text, pos, 2);
  if (!day) return std::nullopt;
  c.year = *year;
  c.month = *month;
  c.day = *day;
  // ok() knows month lengths and leap years, so 2023-02-29 is refused.
  if (c.month < 1 || c.month > 12 || c.day < 1 ||
      !year_month_day{std::chrono::year(c.year), std::chrono::month(c.month),
                      std::chrono::day(c.day)}
           .ok()) {
    return std::nullopt;
  }
  int64_t offset_seconds = 0;
  // A date alone skips this block and means midnight UTC.
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') {
      return std::nullopt;
    }
    ++pos;
    auto hour = Digits(text, pos, 2);
    if (!hour || !Expect(text, pos, ':')) return std::nullopt;
    auto minute = Digits(text, pos, 2);
    if (!minute || !Expect(text, pos, ':')) return std::nullopt;
    auto second = Digits(text, pos, 2);
    // A leap second written as 60 is refused too.
    if (!second || *hour > 23 || *minute > 59 || *second > 59) {
      return std::nullopt;
    }
    c.hour = *hour;
    c.minute = *minute;
    c.second = *second;
    if (Expect(text, pos, '.')) {
      int digits = 0;
      int micros = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Digits past the sixth are consumed but dropped without rounding. Fewer than six are
        // scaled up below: ".5" gives 5, then 500000.
        if (digits < 6) micros = micros * 10 + (text[pos] - '0');
        ++digits;
        ++pos;
      }
      if (digits == 0) return std::nullopt;
      for (int i = digits; i < 6; ++i) micros *= 10;
      c.microsecond = micros;
    }
    // Without a zone the offset stays 0, so the time is read as UTC.
    if (pos < text.size()) {
      char zone = text[pos++];
      if (zone == 'Z' || zone == 'z') {
        // UTC
      } else if (zone == '+' || zone == '-') {
        auto oh = Digits(text, pos, 2);
        if (!oh || !Expect(text, pos, ':')) return std::nullopt;
        auto om = Digits(text, pos, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offset_seconds =
            (int64_t{*oh} * 3600 + *om * 60) * (zone == '-' ? -1 : 1);
      } else {
        return std::nullopt;
      }
    }
  }
  if (pos != text.size()) return std::nullopt;
  Time local = FromCivil(c);
  // A positive offset is ahead of UTC and is subtracted: 09:30+08:00 becomes 01:30Z.
  return Time(local.micros_ - offset_seconds * kMicrosPerSecond);
}

}  // namespace util
