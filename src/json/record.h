#pragma once

// How a record declares itself to the JSON writer, binder and validator.
//
// A record is a plain struct described with BOOST_DESCRIBE_STRUCT; its member
// names are the API's field names in upper camel case. Next to it, an
// optional constexpr function found by argument-dependent lookup gives the
// record's name (used in validation messages) and Go-style tags for the
// fields that need more than the defaults:
//
//   struct LoginRequest {
//     std::string Username;
//     std::string Password;
//   };
//   BOOST_DESCRIBE_STRUCT(LoginRequest, (), (Username, Password))
//   constexpr auto JsonRecord(const LoginRequest*) {
//     return json::Record("LoginRequest",
//                         {{"Username", R"(binding:"required")"},
//                          {"Password", R"(binding:"required")"}});
//   }
//
// Defaults: the JSON key is the field name in snake case with acronyms kept
// whole (OrganizationIDs -> organization_ids, ID -> id); no rules; a record
// without a name gets validation namespaces made of the field name alone.
//
// Tag keys:
//   json:"key"            rename
//   json:"key,omitempty"  leave out when empty (json:",omitempty" keeps the
//                         default key); empty is "", 0, false, an absent
//                         optional or an empty list; times and decimals are
//                         never empty
//   json:"-"              never written nor read
//   binding:"r1,r2"       validation rules, checked in order, first failure
//                         wins: required, gt=N, min=N
//
// Bases listed in BOOST_DESCRIBE_STRUCT are embedded records: their fields
// are flattened into the JSON object before the record's own (a field of the
// record itself hides a base field with the same key), and validated under
// the base's name as an extra namespace segment when the base has one.
// Mistakes in the declaration (unknown field, malformed tag, unknown rule, a
// rule that does not fit the field's type) fail the build.

#include <array>
#include <cstddef>
#include <string_view>

namespace json {

struct FieldTag {
  std::string_view field;
  std::string_view tag;
};

template <std::size_t N>
struct RecordOptions {
  std::string_view name;
  std::array<FieldTag, N> fields{};
};

template <std::size_t N>
constexpr RecordOptions<N> Record(std::string_view name,
                                  const FieldTag (&fields)[N]) {
  RecordOptions<N> options{name};
  for (std::size_t i = 0; i < N; ++i) options.fields[i] = fields[i];
  return options;
}

template <std::size_t N>
constexpr RecordOptions<N> Record(const FieldTag (&fields)[N]) {
  return Record(std::string_view(), fields);
}

constexpr RecordOptions<0> Record(std::string_view name) { return {name}; }

}  // namespace json
