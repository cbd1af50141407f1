#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "util/decimal.h"
#include "util/time.h"

namespace database {

// A statement argument, bound to one '?' placeholder. Owns its value so
// argument lists can be built up before the statement runs. The constructors
// are implicit so calls read Exec(sql, id, name, std::nullopt).
class Param {
 public:
  using Value = std::variant<std::monostate, int64_t, uint64_t, bool, double,
                             std::string, util::Time, util::Decimal>;

  Param() = default;  // NULL
  Param(std::nullopt_t) {}
  Param(std::nullptr_t) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Param(T value) {
    if constexpr (std::is_signed_v<T>) {
      value_ = static_cast<int64_t>(value);
    } else {
      value_ = static_cast<uint64_t>(value);
    }
  }
  // A template so that pointers (a C array of Params, say) do not decay
  // into a bool argument.
  template <std::same_as<bool> T>
  Param(T value) : value_(value) {}
  Param(double value) : value_(value) {}
  Param(std::string value) : value_(std::move(value)) {}
  Param(std::string_view value) : value_(std::string(value)) {}
  Param(const char* value) : value_(std::string(value)) {}
  // Sent as DATETIME in UTC; the zero time is sent as 0000-00-00 00:00:00,
  // which reads back as the zero time.
  Param(util::Time value) : value_(value) {}
  // Sent as DECIMAL so comparisons stay exact on the server.
  Param(util::Decimal value) : value_(value) {}
  template <typename T>
  Param(const std::optional<T>& value) {
    if (value) *this = Param(*value);
  }

  const Value& value() const { return value_; }
  bool is_null() const {
    return std::holds_alternative<std::monostate>(value_);
  }

 private:
  Value value_;
};

}  // namespace database
