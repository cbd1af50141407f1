#pragma once

// Checks the `binding` rules of a record (see json/record.h).
//
//   if (auto valid = json::Validate(request); !valid) ... valid.error().text()
//
// Fields are checked in declaration order, embedded records first; a field
// stops at its first failing rule. Records held in a field, an optional or a
// list are checked after the rules of that field passed, list elements in
// order. Each failure is one line
//   Key: 'CreateInboundRequest.Items[0].Quantity' Error:Field validation
//   for 'Quantity' failed on the 'gt' tag
// (one line in reality); lines are joined by "\n".

#include <boost/mp11/algorithm.hpp>
#include <concepts>
#include <string>
#include <string_view>

#include "json/field_table.h"
#include "json/rules.h"
#include "json/traits.h"
#include "util/error.h"

namespace json {
namespace detail {

void AppendViolation(std::string& lines, std::string_view name_space,
                     std::string_view field, std::string_view tag);

template <typename V>
Facts FactsOf(const V& value) {
  if constexpr (kIsOptional<V>) {
    Facts facts;
    if (value) {
      facts = FactsOf(*value);
    } else {
      facts.shape = ShapeOf<V>().shape;
      facts.present = false;
    }
    facts.optional = true;
    return facts;
  } else {
    Facts facts;
    facts.shape = ShapeOf<V>().shape;
    if constexpr (std::same_as<V, std::string>) {
      facts.text = value;
    } else if constexpr (std::signed_integral<V>) {
      facts.integer = value;
    } else if constexpr (kIsVector<V>) {
      facts.size = value.size();
    }
    return facts;
  }
}

// Whether a value of type V can contain records, whose rules apply.
template <typename V>
constexpr bool ContainsRecords() {
  if constexpr (Record<V>) {
    return true;
  } else if constexpr (kIsOptional<V> || kIsVector<V>) {
    return ContainsRecords<typename V::value_type>();
  } else {
    return false;
  }
}

template <typename T>
void ValidateRecord(const T& record, std::string& name_space,
                    std::string& lines);

template <typename V>
void ValidateContents(const V& value, std::string& name_space,
                      std::string& lines) {
  if constexpr (Record<V>) {
    std::size_t mark = name_space.size();
    name_space += '.';
    ValidateRecord(value, name_space, lines);
    name_space.resize(mark);
  } else if constexpr (kIsOptional<V> && ContainsRecords<V>()) {
    if (value) ValidateContents(*value, name_space, lines);
  } else if constexpr (kIsVector<V> && ContainsRecords<V>()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      std::size_t mark = name_space.size();
      name_space += '[';
      name_space += std::to_string(i);
      name_space += ']';
      ValidateContents(value[i], name_space, lines);
      name_space.resize(mark);
    }
  }
}

template <typename V>
void ValidateField(const V& value, std::string_view name,
                   std::string_view binding, std::string& name_space,
                   std::string& lines) {
  std::size_t mark = name_space.size();
  name_space += name;
  const Facts facts = FactsOf(value);
  bool passed = true;
  ForEachRule(binding, [&](const Rule& rule) {
    if (Passes(rule, facts)) return true;
    AppendViolation(lines, name_space, name, rule.tag);
    passed = false;
    return false;
  });
  if (passed) ValidateContents(value, name_space, lines);
  name_space.resize(mark);
}

// `name_space` is empty or ends with '.'.
template <typename T>
void ValidateRecord(const T& record, std::string& name_space,
                    std::string& lines) {
  static_assert(DeclarationCheck<T>::kOk);
  boost::mp11::mp_for_each<Bases<T>>([&](auto base) {
    using B = typename decltype(base)::type;
    std::size_t mark = name_space.size();
    if constexpr (!RecordName<B>().empty()) {
      name_space += RecordName<B>();
      name_space += '.';
    }
    ValidateRecord(static_cast<const B&>(record), name_space, lines);
    name_space.resize(mark);
  });
  boost::mp11::mp_for_each<OwnMembers<T>>([&](auto member) {
    using D = decltype(member);
    ValidateField(record.*D::pointer, D::name, kTag<T, D>.binding, name_space,
                  lines);
  });
}

}  // namespace detail

template <typename T>
util::Status Validate(const T& record) {
  static_assert(detail::Record<T>, "only described records have rules");
  std::string name_space(detail::RecordName<T>());
  if (!name_space.empty()) name_space += '.';
  std::string lines;
  detail::ValidateRecord(record, name_space, lines);
  if (lines.empty()) return {};
  return util::Unexpected(util::Error(std::move(lines)));
}

}  // namespace json
