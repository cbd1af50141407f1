#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <string>

#include "json/record.h"
#include "util/time.h"

namespace model {

// One creation or change of a material: the record before and after as
// JSON text, who did it and a readable summary.
struct MaterialLog {
  int64_t ID = 0;
  std::string OperationType;  // CREATE or UPDATE
  int64_t MaterialID = 0;
  std::string OldValue;  // empty for CREATE
  std::string NewValue;
  std::string Operator;
  std::string Description;
  util::Time CreatedAt;  // set by the database
  // Read with the log, never stored with it: the material as it is now.
  std::string MaterialCode;
  std::string MaterialName;
};
BOOST_DESCRIBE_STRUCT(MaterialLog, (),
                      (ID, OperationType, MaterialID, OldValue, NewValue,
                       Operator, Description, CreatedAt, MaterialCode,
                       MaterialName))
constexpr auto JsonRecord(const MaterialLog*) {
  return json::Record("MaterialLog",
                      {{"OldValue", R"(json:"old_value,omitempty")"},
                       {"NewValue", R"(json:"new_value,omitempty")"},
                       {"Operator", R"(json:"operator,omitempty")"},
                       {"Description", R"(json:"description,omitempty")"}});
}

}  // namespace model
