#pragma once

// The compile-time view of a record (its declaration, checked) and the
// run-time table of its JSON fields, flattened over embedded records.

#include <array>
#include <boost/describe/bases.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/record.h"
#include "json/rules.h"
#include "json/tag.h"
#include "json/traits.h"

namespace json::detail {

// Converts to `const T*` only, so a record without a JsonRecord of its own
// does not pick up the one of its base.
template <typename T>
struct ExactRecordPointer {
  template <typename U>
  requires std::same_as<U, T>
  constexpr operator const U*() const { return nullptr; }
};

template <typename T>
concept HasRecordOptions = requires {
  JsonRecord(ExactRecordPointer<T>{});
};

template <typename T>
constexpr auto OptionsOf() {
  if constexpr (HasRecordOptions<T>) {
    return JsonRecord(ExactRecordPointer<T>{});
  } else {
    return RecordOptions<0>{};
  }
}

template <typename T>
inline constexpr auto kOptions = OptionsOf<T>();

template <typename T>
constexpr std::string_view RecordName() {
  return kOptions<T>.name;
}

template <typename T>
constexpr std::string_view TagOf(std::string_view field) {
  for (const FieldTag& tag : kOptions<T>.fields) {
    if (tag.field == field) return tag.tag;
  }
  return {};
}

// The parsed tag of member D of record T.
template <typename T, typename D>
inline constexpr ParsedTag kTag = ParseTag(TagOf<T>(D::name));

template <typename T>
using OwnMembers =
    boost::describe::describe_members<T, boost::describe::mod_public>;
template <typename T>
using Bases = boost::describe::describe_bases<T, boost::describe::mod_public>;

template <typename V>
constexpr FieldShape ShapeOf() {
  if constexpr (kIsOptional<V>) {
    FieldShape inner = ShapeOf<typename V::value_type>();
    inner.nullable = true;
    return inner;
  } else if constexpr (std::same_as<V, std::string>) {
    return {Shape::kText};
  } else if constexpr (std::signed_integral<V>) {
    return {Shape::kInteger};
  } else if constexpr (kIsVector<V>) {
    return {Shape::kList};
  } else {
    return {Shape::kOther};
  }
}

// --- declaration checks ---------------------------------------------------

template <typename T>
constexpr bool TagsNameOwnFieldsOnce() {
  constexpr auto names = []<template <class...> class L, class... D>(L<D...>) {
    return std::array<std::string_view, sizeof...(D)>{
        std::string_view(D::name)...};
  }(OwnMembers<T>{});
  const auto& fields = kOptions<T>.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool described = false;
    for (std::string_view name : names) described |= name == fields[i].field;
    if (!described) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (fields[j].field == fields[i].field) return false;
    }
  }
  return true;
}

template <typename T>
constexpr bool TagsParse() {
  for (const FieldTag& field : kOptions<T>.fields) {
    if (!ParseTag(field.tag).valid) return false;
  }
  return true;
}

template <typename T>
constexpr bool RulesFitFields() {
  bool fit = true;
  boost::mp11::mp_for_each<OwnMembers<T>>([&](auto member) {
    using D = decltype(member);
    fit = fit && RulesFit(kTag<T, D>.binding, ShapeOf<MemberType<T, D>>());
  });
  return fit;
}

template <typename T>
struct DeclarationCheck {
  static_assert(TagsNameOwnFieldsOnce<T>(),
                "JsonRecord tags a field the record does not describe, or "
                "tags a field twice");
  static_assert(TagsParse<T>(),
                "JsonRecord has a malformed tag (keys json and binding; the "
                "only json option is omitempty)");
  static_assert(RulesFitFields<T>(),
                "a binding rule is unknown or does not fit its field's type");
  static constexpr bool kOk = [] {
    bool ok = true;
    boost::mp11::mp_for_each<Bases<T>>([&](auto base) {
      ok = ok && DeclarationCheck<typename decltype(base)::type>::kOk;
    });
    return ok;
  }();
};

// --- flattened fields -----------------------------------------------------

// Member D declared by record Owner, reached through `Depth` embeddings.
template <typename Owner, typename D, std::size_t Depth>
struct FieldRef {
  using owner = Owner;
  using descriptor = D;
  static constexpr std::size_t depth = Depth;
};

template <typename T, std::size_t Depth>
struct FlatMembersOf {
  template <typename B>
  using OfBase = typename FlatMembersOf<typename B::type, Depth + 1>::type;
  template <typename D>
  using Own = FieldRef<T, D, Depth>;

  using from_bases = boost::mp11::mp_apply<
      boost::mp11::mp_append,
      boost::mp11::mp_push_front<
          boost::mp11::mp_transform<
              OfBase, boost::mp11::mp_rename<Bases<T>, boost::mp11::mp_list>>,
          boost::mp11::mp_list<>>>;
  using type = boost::mp11::mp_append<
      from_bases,
      boost::mp11::mp_transform<
          Own, boost::mp11::mp_rename<OwnMembers<T>, boost::mp11::mp_list>>>;
};

// Every field of T and of its embedded records, embedded ones first.
template <typename T>
using FlatMembers = typename FlatMembersOf<T, 0>::type;

template <typename F, typename T>
const auto& Member(const T& record) {
  const typename F::owner& owner = record;
  return owner.*F::descriptor::pointer;
}

template <typename F, typename T>
auto& Member(T& record) {
  typename F::owner& owner = record;
  return owner.*F::descriptor::pointer;
}

struct FieldSeed {
  std::string_view name;
  ParsedTag tag;
  std::size_t depth = 0;
};

struct FieldEntry {
  std::string key;
  std::string quoted_key;  // "key": ready to append
  // False for json:"-" and for a field hidden by another with the same key.
  bool visible = false;
  bool omit_empty = false;
};

// Field name to JSON key: snake case with acronyms kept whole.
std::string DefaultKey(std::string_view field_name);

// Fills keys and visibility; the shallowest field wins a key, then the one
// with an explicit key; a tie leaves the key to none of them.
void ResolveFields(std::span<const FieldSeed> seeds,
                   std::span<FieldEntry> entries);

// The JSON fields of T in FlatMembers<T> order.
template <typename T>
const auto& FieldTable() {
  static_assert(DeclarationCheck<T>::kOk);
  using Flat = FlatMembers<T>;
  constexpr std::size_t kCount = boost::mp11::mp_size<Flat>::value;
  static const std::array<FieldEntry, kCount> table = [] {
    std::array<FieldSeed, kCount> seeds;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<kCount>>([&](auto i) {
      using F = boost::mp11::mp_at<Flat, decltype(i)>;
      using D = typename F::descriptor;
      seeds[i] = {D::name, kTag<typename F::owner, D>, F::depth};
    });
    std::array<FieldEntry, kCount> entries;
    ResolveFields(seeds, entries);
    return entries;
  }();
  return table;
}

}  // namespace json::detail
