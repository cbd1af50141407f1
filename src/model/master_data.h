#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace model {

// A material category of one organization. Top-level categories have no
// parent; subcategories hang under a top-level category.
struct MaterialCategory {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string Code;  // fixed at creation
  std::string Name;
  std::string Description;
  std::optional<int64_t> ParentID;
  std::string Status;
};
BOOST_DESCRIBE_STRUCT(MaterialCategory, (),
                      (ID, OrganizationID, Code, Name, Description, ParentID,
                       Status))
constexpr auto JsonRecord(const MaterialCategory*) {
  return json::Record("MaterialCategory",
                      {{"ParentID", R"(json:"parent_id,omitempty")"}});
}

struct Unit {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string Code;  // fixed at creation
  std::string Name;
  int PrecisionScale = 0;  // decimal places, 0 to 6
  std::string Status;
};
BOOST_DESCRIBE_STRUCT(Unit, (),
                      (ID, OrganizationID, Code, Name, PrecisionScale, Status))
constexpr auto JsonRecord(const Unit*) { return json::Record("Unit"); }

// How material codes of one category are numbered: a prefix and a
// zero-padded running number.
struct CodeRule {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  int64_t CategoryID = 0;
  std::string CategoryCode;  // filled by the list read only
  std::string CategoryName;  // filled by the list read only
  std::string Prefix;
  int SequenceLength = 0;  // minimum digits, never a maximum
  int64_t NextSequence = 0;
  std::string Status;

  // "MAT0001" for prefix MAT, length 4 and 1; numbers wider than the length
  // keep all their digits (MAT10000), so a rule never runs out of codes.
  std::string FormatCode(int64_t sequence) const {
    return fmt::format("{}{:0{}}", Prefix, sequence,
                       std::max(SequenceLength, 0));
  }
};
BOOST_DESCRIBE_STRUCT(CodeRule, (),
                      (ID, OrganizationID, CategoryID, CategoryCode,
                       CategoryName, Prefix, SequenceLength, NextSequence,
                       Status))
constexpr auto JsonRecord(const CodeRule*) { return json::Record("CodeRule"); }

// The preview of a category's next material code; it reserves nothing.
struct NextMaterialCode {
  bool Available = false;
  std::string Code;
};
BOOST_DESCRIBE_STRUCT(NextMaterialCode, (), (Available, Code))

}  // namespace model
