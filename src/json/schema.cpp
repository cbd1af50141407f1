/*
 * Builds JSON Schemas by recursing over TypeInfo. SchemaOf handles the kinds that read and write
 * alike and calls back for elements and for decimals and records, which is how the input and
 * output sides differ. Input records are written out in place, with null and the binding rules
 * worked in; named output records are collected once in named_ and referred to by $ref.
 */
#include "json/schema.h"

#include <boost/json/array.hpp>
#include <functional>
#include <stdexcept>
#include <utility>

#include "json/rules.h"

namespace json {
namespace {

namespace bj = boost::json;

// util::Decimal::Parse: a sign, digits with a point, an exponent.
constexpr std::string_view kDecimalInput =
    R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)";
// util::Decimal::ToString: plain notation.
constexpr std::string_view kDecimalOutput = R"(^-?[0-9]+(\.[0-9]+)?$)";

// Expects an object. A type name becomes a list, so {"type":"string"} turns into
// {"type":["string","null"]}, and an existing list gains "null"; a schema without a type, such as
// a $ref, is wrapped in anyOf.
bj::value Nullable(bj::value schema) {
  bj::object& object = schema.as_object();
  if (bj::value* type = object.if_contains("type")) {
    if (type->is_string()) *type = bj::array{*type};
    type->as_array().emplace_back("null");
    return schema;
  }
  return bj::object{
      {"anyOf", bj::array{std::move(schema), bj::object{{"type", "null"}}}}};
}

// Narrow integers state their range, so uint8_t gives 0 to 255; 64-bit ones carry just the int64
// format.
bj::object IntegerSchema(const TypeInfo& type) {
  bj::object schema{{"type", "integer"}};
  if (type.bounded) {
    schema["minimum"] = type.minimum;
    schema["maximum"] = type.maximum;
  } else {
    schema["format"] = "int64";
  }
  return schema;
}

using Describe = std::function<bj::value(const TypeInfo&)>;

// What reads as it is written; `of` describes elements, `differing` the
// kinds that read otherwise than they are written (decimals, records).
bj::value SchemaOf(const TypeInfo& type, const Describe& of,
                   const Describe& differing) {
  switch (type.kind) {
    case TypeKind::kBoolean:
      return bj::object{{"type", "boolean"}};
    case TypeKind::kInteger:
      return IntegerSchema(type);
    case TypeKind::kText:
      return bj::object{{"type", "string"}};
    case TypeKind::kTime:
      return bj::object{{"type", "string"}, {"format", "date-time"}};
    case TypeKind::kAny:
      return bj::object{};
    case TypeKind::kOptional:
      return Nullable(of(type.element()));
    case TypeKind::kList:
      return bj::object{{"type", "array"}, {"items", of(type.element())}};
    case TypeKind::kStringMap:
      return bj::object{{"type", "object"},
                        {"additionalProperties", of(type.element())}};
    case TypeKind::kDecimal:
    case TypeKind::kRecord:
      return differing(type);
  }
  throw std::logic_error("a kind of type without a schema");
}

bool IsRequired(const FieldInfo& field) {
  bool required = false;
  detail::ForEachRule(field.binding, [&](const detail::Rule& rule) {
    required |= rule.kind == detail::RuleKind::kRequired;
    return true;
  });
  return required;
}

// What the validator asks of a field beyond its type.
void ApplyRules(const FieldInfo& field, bj::object& schema,
                bj::array& required) {
  const TypeInfo& type = field.type();
  detail::ForEachRule(field.binding, [&](const detail::Rule& rule) {
    switch (rule.kind) {
      case detail::RuleKind::kRequired:
        required.emplace_back(field.key);
        // A present optional passes whatever it holds.
        if (type.kind == TypeKind::kText) schema["minLength"] = 1;
        // Passes refuses 0 for a required plain integer, so the schema must refuse it too.
        if (type.kind == TypeKind::kInteger) {
          schema["not"] = bj::object{{"const", 0}};
        }
        break;
      case detail::RuleKind::kGt:
        // This keyword constrains numbers alone, so a null optional still gets through, as an
        // absent one does in Passes.
        schema["exclusiveMinimum"] = rule.param;
        break;
      case detail::RuleKind::kMin:
        schema["minItems"] = rule.param;
        break;
    }
    return true;
  });
}

bj::value InputRecord(const TypeInfo& record) {
  bj::object properties;
  bj::array required;
  for (const FieldInfo& field : record.fields) {
    const TypeInfo& type = field.type();
    // null resets an optional (which `required` then refuses) and clears a
    // list.
    bool optional = type.kind == TypeKind::kOptional;
    bool nullable =
        (optional && !IsRequired(field)) || type.kind == TypeKind::kList;
    // An optional is unwrapped first, since InputSchema would add null even where `required`
    // refuses it. A required optional integer thus gets type integer, and still accepts 0 because
    // ApplyRules looks at the field's own type.
    bj::value schema = InputSchema(optional ? type.element() : type);
    if (nullable) schema = Nullable(std::move(schema));
    ApplyRules(field, schema.as_object(), required);
    properties[field.key] = std::move(schema);
  }
  bj::object schema{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

}  // namespace

// Hands itself on for elements, so nested records are expanded in full; an input type must
// therefore not contain itself, even through a list.
bj::value InputSchema(const TypeInfo& type) {
  return SchemaOf(type, InputSchema, [](const TypeInfo& differing) {
    if (differing.kind == TypeKind::kRecord) return InputRecord(differing);
    return bj::value(bj::object{{"type", bj::array{"number", "string"}},
                                {"pattern", kDecimalInput}});
  });
}

// Elements come back through Of on the same object, so named records at any depth end up in
// named_.
bj::value OutputSchemas::Of(const TypeInfo& type) {
  return SchemaOf(
      type, [this](const TypeInfo& element) { return Of(element); },
      [this](const TypeInfo& differing) {
        if (differing.kind == TypeKind::kRecord) return Record(differing);
        return bj::value(
            bj::object{{"type", "string"}, {"pattern", kDecimalOutput}});
      });
}

// Returns a reference for a named record and describes it on first sight alone; an unnamed one is
// written out in place. TypeInfoOf keeps one TypeInfo per type, so comparing addresses tells
// whether a known name belongs to this same record.
bj::value OutputSchemas::Record(const TypeInfo& record) {
  if (record.name.empty()) return RecordSchema(record);
  auto [owner, first] = owners_.try_emplace(std::string(record.name), &record);
  if (owner->second != &record) {
    throw std::logic_error("two records are named " + std::string(record.name));
  }
  // Registered before it is described, so a record that holds itself
  // refers to itself.
  if (first) named_[record.name] = RecordSchema(record);
  return bj::object{{"$ref", reference_prefix_ + std::string(record.name)}};
}

// A key is required unless the field may be omitted. An optional string gives type
// ["string","null"] and is required; with omitempty it gives plain "string" and is not.
bj::value OutputSchemas::RecordSchema(const TypeInfo& record) {
  bj::object properties;
  bj::array required;
  for (const FieldInfo& field : record.fields) {
    const TypeInfo& type = field.type();
    // Left out rather than null when empty.
    bool omitted_when_null =
        field.omit_empty && type.kind == TypeKind::kOptional;
    properties[field.key] = Of(omitted_when_null ? type.element() : type);
    if (!field.omit_empty) required.emplace_back(field.key);
  }
  bj::object schema{{"type", "object"},
                    {"properties", std::move(properties)},
                    {"additionalProperties", false}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

}  // namespace json
