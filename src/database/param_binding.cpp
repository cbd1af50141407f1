/*
 * Translates Param values into the MYSQL_BIND array that the client library reads at execution.
 * Each bind points at its value: numbers, times and decimals are first copied into the Scratch
 * entry of the same index, while strings are bound in place. The params passed in must therefore
 * stay alive and unchanged until the statement has run.
 */
#include "database/param_binding.h"

#include <type_traits>
#include <variant>

namespace database {
namespace {

// The bind keeps the address of `length`, so it must be a lasting variable such as
// Scratch::length.
void BindText(MYSQL_BIND& bind, enum_field_types type, const std::string& text,
              unsigned long& length) {
  length = text.size();
  bind.buffer_type = type;
  // The library only reads parameter buffers.
  bind.buffer = const_cast<char*>(text.data());
  bind.buffer_length = length;
  bind.length = &length;
}

}  // namespace

// Both vectors get their full size here and do not grow, so pointers into scratch_ stay valid. The
// binds start zeroed, which leaves fields not set below, such as is_unsigned, at 0.
ParamBinding::ParamBinding(std::span<const Param> params)
    : binds_(params.size()), scratch_(params.size()) {
  for (size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& bind = binds_[i];
    Scratch& scratch = scratch_[i];
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            bind.buffer_type = MYSQL_TYPE_NULL;
          } else if constexpr (std::is_same_v<T, int64_t>) {
            scratch.signed_value = value;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &scratch.signed_value;
          } else if constexpr (std::is_same_v<T, uint64_t>) {
            scratch.unsigned_value = value;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &scratch.unsigned_value;
            // Without it, values above the int64_t maximum would be taken as negative numbers.
            bind.is_unsigned = 1;
          } else if constexpr (std::is_same_v<T, bool>) {
            scratch.flag = value ? 1 : 0;
            bind.buffer_type = MYSQL_TYPE_TINY;
            bind.buffer = &scratch.flag;
          } else if constexpr (std::is_same_v<T, double>) {
            scratch.real = value;
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &scratch.real;
          } else if constexpr (std::is_same_v<T, std::string>) {
            BindText(bind, MYSQL_TYPE_STRING, value, scratch.length);
          } else if constexpr (std::is_same_v<T, util::Time>) {
            MYSQL_TIME& t = scratch.time;
            t.time_type = MYSQL_TIMESTAMP_DATETIME;
            // The zero time skips this, and its fields keep the zeros from Scratch.
            if (!value.IsZero()) {
              util::CivilTime civil = value.Civil();
              t.year = civil.year;
              t.month = civil.month;
              t.day = civil.day;
              t.hour = civil.hour;
              t.minute = civil.minute;
              t.second = civil.second;
              t.second_part = civil.microsecond;
            }
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &t;
          } else {
            static_assert(std::is_same_v<T, util::Decimal>);
            // Stored in scratch because the bind points into the text, and a temporary would be
            // gone by execution.
            scratch.text = value.ToString();
            BindText(bind, MYSQL_TYPE_NEWDECIMAL, scratch.text, scratch.length);
          }
        },
        params[i].value());
  }
}

}  // namespace database
