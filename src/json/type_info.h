#pragma once

// What a type looks like in JSON, read from the same declarations the
// writer, binder and validator use (json/record.h): the reflection the API
// description is generated from (json/schema.h).
//
//   const json::TypeInfo& material = json::TypeInfoOf<model::Material>();
//   for (const json::FieldInfo& field : material.fields) ... field.key

#include <boost/mp11/algorithm.hpp>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "json/field_table.h"
#include "json/raw_message.h"
#include "json/traits.h"
#include "util/decimal.h"
#include "util/time.h"

namespace json {

enum class TypeKind {
  kBoolean,
  kInteger,
  kText,
  kDecimal,    // a string in plain notation; a number or string on input
  kTime,       // an RFC 3339 string
  kOptional,   // `element`, or null
  kList,       // an array of `element`
  kStringMap,  // an object whose values are `element`s
  kRecord,
  kAny,  // json::RawMessage: any JSON value
};

struct TypeInfo;
// Resolved on use, so that a record may hold records that refer back to it.
using TypeInfoRef = const TypeInfo& (*)();

struct FieldInfo {
  std::string key{};
  TypeInfoRef type = nullptr;
  bool omit_empty = false;
  std::string_view binding{};  // validation rules (json/rules.h)
};

struct TypeInfo {
  TypeKind kind = TypeKind::kAny;
  TypeInfoRef element = nullptr;  // kOptional, kList, kStringMap
  // kInteger narrower than 64 bits: the range the binder takes.
  bool bounded = false;
  int64_t minimum = 0;
  int64_t maximum = 0;
  std::string_view name{};  // kRecord: its JsonRecord name, often empty
  // kRecord: the fields the writer writes and the binder reads, embedded
  // records' first, in that order.
  std::vector<FieldInfo> fields{};
};

template <typename T>
const TypeInfo& TypeInfoOf();

namespace detail {

template <typename T>
TypeInfo RecordInfo() {
  using Flat = FlatMembers<T>;
  const auto& entries = FieldTable<T>();
  TypeInfo info{.kind = TypeKind::kRecord, .name = RecordName<T>()};
  boost::mp11::mp_for_each<
      boost::mp11::mp_iota_c<boost::mp11::mp_size<Flat>::value>>([&](auto i) {
    using F = boost::mp11::mp_at<Flat, decltype(i)>;
    using D = typename F::descriptor;
    if (!entries[i].visible) return;
    info.fields.push_back(
        {.key = entries[i].key,
         .type = &TypeInfoOf<MemberType<typename F::owner, D>>,
         .omit_empty = entries[i].omit_empty,
         .binding = kTag<typename F::owner, D>.binding});
  });
  return info;
}

template <typename T>
TypeInfo MakeTypeInfo() {
  if constexpr (std::same_as<T, bool>) {
    return {.kind = TypeKind::kBoolean};
  } else if constexpr (std::integral<T>) {
    TypeInfo info{.kind = TypeKind::kInteger};
    if constexpr (sizeof(T) < sizeof(int64_t)) {
      info.bounded = true;
      info.minimum = std::numeric_limits<T>::min();
      info.maximum = std::numeric_limits<T>::max();
    }
    return info;
  } else if constexpr (std::same_as<T, std::string>) {
    return {.kind = TypeKind::kText};
  } else if constexpr (std::same_as<T, util::Decimal>) {
    return {.kind = TypeKind::kDecimal};
  } else if constexpr (std::same_as<T, util::Time>) {
    return {.kind = TypeKind::kTime};
  } else if constexpr (std::same_as<T, RawMessage>) {
    return {.kind = TypeKind::kAny};
  } else if constexpr (kIsOptional<T>) {
    return {.kind = TypeKind::kOptional,
            .element = &TypeInfoOf<typename T::value_type>};
  } else if constexpr (kIsVector<T>) {
    return {.kind = TypeKind::kList,
            .element = &TypeInfoOf<typename T::value_type>};
  } else if constexpr (kIsStringMap<T>) {
    return {.kind = TypeKind::kStringMap,
            .element = &TypeInfoOf<typename T::mapped_type>};
  } else if constexpr (Record<T>) {
    return RecordInfo<T>();
  } else {
    static_assert(AlwaysFalse<T>(), "type has no JSON form");
  }
}

}  // namespace detail

template <typename T>
const TypeInfo& TypeInfoOf() {
  static const TypeInfo info = detail::MakeTypeInfo<T>();
  return info;
}

}  // namespace json
