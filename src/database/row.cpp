/*
 * Turns the cells of one result row into the C++ types that callers scan into. Row::Scan picks a
 * ScanColumn overload per target; the ones defined here hand Store a lambda around the matching
 * converter. Store refuses NULL, runs the converter, and either fills the target or builds an
 * error naming the column. Converters therefore report a bare reason and know nothing of the
 * column's position. The shape shared by the rows supplies column names, fractional digits and the
 * parse_time switch.
 */
#include "database/row.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <expected>
#include <limits>
#include <string_view>

namespace database {
namespace {

// The error side is only the reason text; Store adds the column index and name to it.
template <typename T>
using Converted = std::expected<T, std::string>;

std::unexpected<std::string> Fail(std::string reason) {
  return std::unexpected(std::move(reason));
}

// Keeps long values out of error messages: a 41-byte text shows its first 40 bytes followed by
// "...".
std::string Quote(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() > kShown)
    return fmt::format("\"{}...\"", text.substr(0, kShown));
  return fmt::format("\"{}\"", text);
}

const std::string* AsText(const Row::Cell& cell) {
  return std::get_if<std::string>(&cell);
}

const util::CivilTime* AsCivil(const Row::Cell& cell) {
  return std::get_if<util::CivilTime>(&cell);
}

std::string CannotStore(std::string_view target, const Row::Cell& cell) {
  std::string_view source = AsCivil(cell) ? "a date/time value" : "this value";
  return fmt::format("unsupported Scan, storing {} into type {}", source,
                     target);
}

// std::from_chars ignores the locale and accepts neither leading spaces nor a plus sign, so " 5"
// and "+5" fail as invalid syntax.
template <typename T>
Converted<T> ParseNumber(std::string_view text, std::string_view target) {
  T value{};
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return Fail(fmt::format("converting string {} to {}: value out of range",
                            Quote(text), target));
  }
  // The whole text has to be consumed: "12abc" parses as 12 but leaves `end` on the 'a', so it is
  // refused rather than cut short.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return Fail(fmt::format("converting string {} to {}: invalid syntax",
                            Quote(text), target));
  }
  return value;
}

// Accepts a value only if int64_t holds it exactly. Text must be a plain integer, so a DECIMAL
// column arriving as "3.00" fails because parsing stops at the dot.
Converted<int64_t> ToInt64(const Row::Cell& cell) {
  if (auto v = std::get_if<int64_t>(&cell)) return *v;
  if (auto v = std::get_if<uint64_t>(&cell)) {
    if (*v > uint64_t(std::numeric_limits<int64_t>::max())) {
      return Fail(
          fmt::format("converting {} to int64: value out of range", *v));
    }
    return static_cast<int64_t>(*v);
  }
  if (auto v = std::get_if<double>(&cell)) {
    // 2^63 is exact as a double while the int64_t maximum is not, hence `>=` at the top and `<` at
    // the bottom, where -2^63 itself fits. NaN fails the trunc comparison, and the infinities fail
    // the range tests.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::trunc(*v) != *v || *v < -kLimit || *v >= kLimit) {
      return Fail(
          fmt::format("converting {} to int64: not a whole number in "
                      "range",
                      *v));
    }
    return static_cast<int64_t>(*v);
  }
  if (auto text = AsText(cell)) return ParseNumber<int64_t>(*text, "int64");
  return Fail(CannotStore("int64", cell));
}

// Narrows in two steps: with a 32-bit int, 3000000000 passes ToInt64 and is then refused here.
Converted<int> ToInt(const Row::Cell& cell) {
  Converted<int64_t> wide = ToInt64(cell);
  if (!wide) return Fail(std::move(wide.error()));
  if (*wide < std::numeric_limits<int>::min() ||
      *wide > std::numeric_limits<int>::max()) {
    return Fail(fmt::format("converting {} to int: value out of range", *wide));
  }
  return static_cast<int>(*wide);
}

// Text is matched against fixed spellings before the numeric path, so "01" or "yes" fails here
// instead of being parsed by ToInt64.
Converted<bool> ToBool(const Row::Cell& cell) {
  if (auto text = AsText(cell)) {
    const std::string& t = *text;
    if (t == "1" || t == "t" || t == "T" || t == "true" || t == "TRUE" ||
        t == "True") {
      return true;
    }
    if (t == "0" || t == "f" || t == "F" || t == "false" || t == "FALSE" ||
        t == "False") {
      return false;
    }
    return Fail(
        fmt::format("converting string {} to bool: invalid syntax", Quote(t)));
  }
  // Checked separately because the numeric branch below replaces ToInt64's reason with its own
  // message about numbers.
  if (AsCivil(cell)) return Fail(CannotStore("bool", cell));
  Converted<int64_t> number = ToInt64(cell);
  if (!number || (*number != 0 && *number != 1)) {
    return Fail("converting a number other than 0 or 1 to bool");
  }
  return *number == 1;
}

// Integers beyond 2^53 can be rounded: 9007199254740993 becomes 9007199254740992.
Converted<double> ToDouble(const Row::Cell& cell) {
  if (auto v = std::get_if<double>(&cell)) return *v;
  if (auto v = std::get_if<int64_t>(&cell)) return static_cast<double>(*v);
  if (auto v = std::get_if<uint64_t>(&cell)) return static_cast<double>(*v);
  if (auto text = AsText(cell)) return ParseNumber<double>(*text, "double");
  return Fail(CannotStore("double", cell));
}

bool IsZeroDate(const util::CivilTime& c) {
  return c.year == 0 && c.month == 0 && c.day == 0 && c.hour == 0 &&
         c.minute == 0 && c.second == 0 && c.microsecond == 0;
}

Converted<util::Time> CivilToTime(const util::CivilTime& c) {
  // This has to precede the calendar check, since month 0 and day 0 would fail ymd.ok(). The zero
  // date becomes a default util::Time instead of an error.
  if (IsZeroDate(c)) return util::Time();
  std::chrono::year_month_day ymd{std::chrono::year(c.year),
                                  std::chrono::month(unsigned(c.month)),
                                  std::chrono::day(unsigned(c.day))};
  // ymd.ok() knows month lengths and leap years, so 2023-02-30 is refused before FromCivil is
  // reached.
  if (!ymd.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) {
    return Fail(fmt::format("invalid date/time value {:04}-{:02}-{:02}", c.year,
                            c.month, c.day));
  }
  return util::Time::FromCivil(c);
}

std::string ServerDateText(const util::CivilTime& c, const Column& column) {
  std::string text = fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
  if (column.kind == ColumnKind::kDate) return text;
  text += fmt::format(" {:02}:{:02}:{:02}", c.hour, c.minute, c.second);
  // Microseconds are padded to six digits and then cut, not rounded: 45000 with three decimals
  // gives "045000" and so ".045".
  if (column.decimals > 0 && column.decimals <= 6) {
    std::string fraction = fmt::format("{:06}", c.microsecond);
    text += '.';
    text += fraction.substr(0, column.decimals);
  }
  return text;
}

Converted<std::string> ToText(const Row::Cell& cell, const Column& column,
                              bool parse_time) {
  if (auto text = AsText(cell)) return *text;
  if (auto v = std::get_if<int64_t>(&cell)) return fmt::format("{}", *v);
  if (auto v = std::get_if<uint64_t>(&cell)) return fmt::format("{}", *v);
  if (auto v = std::get_if<double>(&cell)) return fmt::format("{}", *v);
  // std::get cannot throw here: Store has already turned NULL away and the branches above took the
  // other alternatives.
  const util::CivilTime& civil = std::get<util::CivilTime>(cell);
  // Without parse_time the fields are printed unvalidated, so a zero DATE reads "0000-00-00". With
  // it, the value goes through CivilToTime, and an impossible date is an error.
  if (!parse_time) return ServerDateText(civil, column);
  Converted<util::Time> time = CivilToTime(civil);
  if (!time) return Fail(std::move(time.error()));
  return time->Format();
}

// Only date/time cells qualify; text that looks like a date is not parsed.
Converted<util::Time> ToTime(const Row::Cell& cell, bool parse_time) {
  const util::CivilTime* civil = AsCivil(cell);
  if (!civil) return Fail(CannotStore("util::Time", cell));
  if (!parse_time) {
    return Fail(
        "unsupported Scan, storing a date/time value into type util::Time "
        "(the DSN does not set parseTime=true)");
  }
  return CivilToTime(*civil);
}

// Apart from int64_t, values go through text. An unsigned value may exceed what FromInt was given
// here, and a double is formatted in its shortest round-trip form, so 0.1 is parsed as "0.1" and
// not as its long binary expansion.
Converted<util::Decimal> ToDecimal(const Row::Cell& cell) {
  std::string text;
  if (auto v = AsText(cell)) {
    text = *v;
  } else if (auto v = std::get_if<int64_t>(&cell)) {
    return util::Decimal::FromInt(*v);
  } else if (auto v = std::get_if<uint64_t>(&cell)) {
    text = fmt::format("{}", *v);
  } else if (auto v = std::get_if<double>(&cell)) {
    text = fmt::format("{}", *v);
  } else {
    return Fail(CannotStore("util::Decimal", cell));
  }
  std::optional<util::Decimal> value = util::Decimal::Parse(text);
  if (!value) {
    return Fail(fmt::format("converting {} to util::Decimal: invalid syntax",
                            Quote(text)));
  }
  return *value;
}

}  // namespace

// Cells and shape columns are parallel: index i means the same column in both, and lookups do not
// check bounds.
Row::Row(std::shared_ptr<const ResultShape> shape, std::vector<Cell> cells)
    : shape_(std::move(shape)), cells_(std::move(cells)) {}

// Scan returns this before reading a column, so the targets are left as they were.
util::Status Row::CountMismatch(size_t targets) const {
  return util::Unexpected(util::Error(
      fmt::format("sql: expected {} destination arguments in Scan, not {}",
                  cells_.size(), targets)));
}

namespace {

// `convert` runs only for a non-NULL cell, which the converters rely on. On failure `out` keeps
// its old value, though targets scanned earlier in the same row have already been overwritten.
template <typename T, typename Convert>
util::Status Store(const Row& row, size_t index, std::string_view target,
                   Convert convert, T& out) {
  std::string reason;
  if (row.IsNull(index)) {
    reason = fmt::format("converting NULL to {} is unsupported", target);
  } else if (Converted<T> converted = convert(); !converted) {
    reason = std::move(converted.error());
  } else {
    out = std::move(*converted);
    return {};
  }
  return util::Unexpected(util::Error(
      fmt::format("sql: Scan error on column index {}, name \"{}\": {}", index,
                  row.column_name(index), reason)));
}

}  // namespace

util::Status Row::ScanColumn(size_t index, int64_t& out) const {
  return Store(
      *this, index, "int64", [&] { return ToInt64(cells_[index]); }, out);
}

util::Status Row::ScanColumn(size_t index, int& out) const {
  return Store(
      *this, index, "int", [&] { return ToInt(cells_[index]); }, out);
}

util::Status Row::ScanColumn(size_t index, bool& out) const {
  return Store(
      *this, index, "bool", [&] { return ToBool(cells_[index]); }, out);
}

util::Status Row::ScanColumn(size_t index, double& out) const {
  return Store(
      *this, index, "double", [&] { return ToDouble(cells_[index]); }, out);
}

// Text is the one target that needs the column itself, for its kind and fractional digits.
util::Status Row::ScanColumn(size_t index, std::string& out) const {
  return Store(
      *this, index, "string",
      [&] {
        return ToText(cells_[index], shape_->columns[index],
                      shape_->parse_time);
      },
      out);
}

util::Status Row::ScanColumn(size_t index, util::Time& out) const {
  return Store(
      *this, index, "util::Time",
      [&] { return ToTime(cells_[index], shape_->parse_time); }, out);
}

util::Status Row::ScanColumn(size_t index, util::Decimal& out) const {
  return Store(
      *this, index, "util::Decimal", [&] { return ToDecimal(cells_[index]); },
      out);
}

}  // namespace database
