#pragma once

// What the spreadsheet imports share: how codes of a sheet meet stored
// codes, and the ordering of their findings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/spreadsheet_import.h"

namespace service {

// A code as the database compares codes: the columns' collation ignores
// letter case and trailing blanks. Other equivalences of the collation
// (full-width letters, say) are not folded; a clash of those surfaces as
// the database's duplicate error instead of a row's finding.
std::string CodeKey(std::string_view code);

// Characters of UTF-8 text, as VARCHAR lengths count them.
size_t CharacterCount(std::string_view text);

// A finding about the row at `index` of the request's rows.
model::ImportRowIssue Issue(size_t index, std::string_view field,
                            std::string_view message);

// The findings ordered by row, a row's own in the order they were found.
void SortByRow(std::vector<model::ImportRowIssue>& issues);

}  // namespace service
