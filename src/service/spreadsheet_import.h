#pragma once

// What the spreadsheet imports share: how codes of a sheet meet stored
// codes, and the ordering of their findings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/executor.h"
#include "model/spreadsheet_import.h"
#include "util/error.h"

namespace service {

// Codes as the database compares them: two codes are the same code when
// their keys are equal. The columns' collation ignores letter case (any
// script's), accents and trailing blanks, so the keys come from the
// database, asked for once per distinct code.
class CodeKeys {
 public:
  explicit CodeKeys(database::Executor& executor) : executor_(executor) {}

  // Asks for the keys of those of `codes` not known yet.
  util::Status Learn(const std::vector<std::string>& codes);
  // The key of a code passed to Learn.
  const std::string& Of(std::string_view code) const;

 private:
  database::Executor& executor_;
  std::unordered_map<std::string, std::string> keys_;  // by trimmed code
};

// Characters of UTF-8 text, as VARCHAR lengths count them.
size_t CharacterCount(std::string_view text);

// A finding about the row at `index` of the request's rows.
model::ImportRowIssue Issue(size_t index, std::string_view field,
                            std::string_view message);

// The findings ordered by row, a row's own in the order they were found.
void SortByRow(std::vector<model::ImportRowIssue>& issues);

}  // namespace service
