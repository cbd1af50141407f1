#pragma once

// Validation rules of the `binding` tag. To add a rule: a RuleKind, its name
// in ParseRule, the shapes it fits in Fits, its test in Passes, and its JSON
// Schema in json/schema.cpp (ApplyRules).

#include <cstdint>
#include <optional>
#include <string_view>

namespace json::detail {

// What a rule can see of a field's type.
enum class Shape { kText, kInteger, kList, kOther };

struct FieldShape {
  Shape shape = Shape::kOther;
  // An optional value or a list that may be null.
  bool nullable = false;
};

// What a rule can see of a field's value.
struct Facts {
  Shape shape = Shape::kOther;
  // False for an absent optional and for a null list.
  bool present = true;
  // A present optional: `required` asks for nothing more.
  bool optional = false;
  std::string_view text;  // kText
  int64_t integer = 0;    // kInteger
  std::size_t size = 0;   // kList: elements (0 when null)
};

enum class RuleKind { kRequired, kGt, kMin };

struct Rule {
  RuleKind kind;
  std::string_view tag;  // the name reported in validation lines
  int64_t param = 0;
};

constexpr std::optional<int64_t> ParseRuleParam(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// One rule as written in a tag: "required", "gt=0", "min=1".
constexpr std::optional<Rule> ParseRule(std::string_view text) {
  std::size_t equals = text.find('=');
  std::string_view tag = text.substr(0, equals);
  std::optional<int64_t> param;
  if (equals != std::string_view::npos) {
    param = ParseRuleParam(text.substr(equals + 1));
    if (!param) return std::nullopt;
  }
  if (tag == "required" && !param) return Rule{RuleKind::kRequired, tag};
  if (tag == "gt" && param) return Rule{RuleKind::kGt, tag, *param};
  if (tag == "min" && param) return Rule{RuleKind::kMin, tag, *param};
  return std::nullopt;
}

constexpr bool Fits(RuleKind kind, FieldShape field) {
  switch (kind) {
    case RuleKind::kRequired:
      // A plain list cannot tell absent from empty: declare it optional.
      return field.nullable || field.shape == Shape::kText ||
             field.shape == Shape::kInteger;
    case RuleKind::kGt:
      return field.shape == Shape::kInteger;
    case RuleKind::kMin:
      return field.shape == Shape::kList;
  }
  return false;
}

// Calls `visit(rule)` for each rule of a binding string, in order, until it
// returns false. Returns false when a rule does not parse.
template <typename Visit>
constexpr bool ForEachRule(std::string_view binding, Visit&& visit) {
  while (!binding.empty()) {
    std::size_t comma = binding.find(',');
    std::optional<Rule> rule = ParseRule(binding.substr(0, comma));
    if (!rule) return false;
    if (!visit(*rule)) return true;
    if (comma == std::string_view::npos) break;
    binding.remove_prefix(comma + 1);
  }
  return true;
}

constexpr bool RulesFit(std::string_view binding, FieldShape field) {
  bool fit = true;
  bool parsed = ForEachRule(binding, [&](const Rule& rule) {
    fit = Fits(rule.kind, field);
    return fit;
  });
  return parsed && fit;
}

bool Passes(const Rule& rule, const Facts& facts);

}  // namespace json::detail
