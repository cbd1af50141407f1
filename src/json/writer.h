#pragma once

// JSON output for the API's conventions, appended into one string.
//
//   std::string body = json::Encode(user);
//   json::Write(out, items);  // appends
//
// Types: described records (keys in field order, see json/record.h),
// std::string / string_view / const char*, bool, integers, util::Decimal
// (string in plain notation, "12.5"), util::Time (RFC 3339 string),
// std::optional<T> (null when absent), std::vector<T> (always an array),
// std::map<std::string, T> (object, keys sorted), json::RawMessage
// (verbatim, null when empty) and nullptr (null).
//
// Lists: a plain std::vector is always written as an array, [] when empty.
// A list that may be null is std::optional<std::vector<T>>: nullopt is
// written as null and, under omitempty, both nullopt and an empty list are
// left out, like a slice.

#include <boost/mp11/algorithm.hpp>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/escape.h"
#include "json/field_table.h"
#include "json/raw_message.h"
#include "json/traits.h"
#include "util/decimal.h"
#include "util/time.h"

namespace json {

template <typename T>
void Write(std::string& out, const T& value);

namespace detail {

template <typename T>
bool IsEmpty(const T& value) {
  if constexpr (std::same_as<T, bool>) {
    return !value;
  } else if constexpr (std::integral<T>) {
    return value == 0;
  } else if constexpr (std::same_as<T, std::string>) {
    return value.empty();
  } else if constexpr (kIsOptional<T>) {
    if constexpr (kIsVector<typename T::value_type>) {
      return !value || value->empty();
    } else {
      return !value;
    }
  } else if constexpr (kIsVector<T> || kIsStringMap<T> ||
                       std::same_as<T, RawMessage>) {
    return value.empty();
  } else {
    return false;  // records, times and decimals are never empty
  }
}

template <typename T>
void WriteRecord(std::string& out, const T& record) {
  using Flat = FlatMembers<T>;
  const auto& fields = FieldTable<T>();
  out += '{';
  bool first = true;
  boost::mp11::mp_for_each<
      boost::mp11::mp_iota_c<boost::mp11::mp_size<Flat>::value>>([&](auto i) {
    using F = boost::mp11::mp_at<Flat, decltype(i)>;
    if constexpr (!kTag<typename F::owner, typename F::descriptor>.skip) {
      const FieldEntry& field = fields[i];
      if (!field.visible) return;
      const auto& value = Member<F>(record);
      if (field.omit_empty && IsEmpty(value)) return;
      if (!first) out += ',';
      first = false;
      out += field.quoted_key;
      Write(out, value);
    }
  });
  out += '}';
}

}  // namespace detail

template <typename T>
void Write(std::string& out, const T& value) {
  if constexpr (std::same_as<T, std::nullptr_t>) {
    out += "null";
  } else if constexpr (std::same_as<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::integral<T>) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    AppendQuoted(out, value);
  } else if constexpr (std::same_as<T, util::Decimal>) {
    out += '"';
    out += value.ToString();
    out += '"';
  } else if constexpr (std::same_as<T, util::Time>) {
    out += '"';
    out += value.Format();
    out += '"';
  } else if constexpr (std::same_as<T, RawMessage>) {
    out += value.empty() ? std::string_view("null") : value.text;
  } else if constexpr (detail::kIsOptional<T>) {
    if (value) {
      Write(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (detail::kIsVector<T>) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      Write(out, value[i]);
    }
    out += ']';
  } else if constexpr (detail::kIsStringMap<T>) {
    out += '{';
    bool first = true;
    for (const auto& [key, element] : value) {
      if (!first) out += ',';
      first = false;
      AppendQuoted(out, key);
      out += ':';
      Write(out, element);
    }
    out += '}';
  } else if constexpr (detail::Record<T>) {
    detail::WriteRecord(out, value);
  } else {
    static_assert(detail::AlwaysFalse<T>(), "type has no JSON form");
  }
}

template <typename T>
std::string Encode(const T& value) {
  std::string out;
  Write(out, value);
  return out;
}

}  // namespace json
