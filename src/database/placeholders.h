#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/param.h"

namespace database {

// "?, ?, ?" for an IN list of `count` values. Callers never send an empty
// list, so `count` is at least 1.
std::string Placeholders(size_t count);

// An IN list over `ids` (at least one), appended to `params` padded to a
// power of two by repeating the last id, so that the statements of all list
// sizes fit in a few cache entries.
std::string PaddedIDList(std::span<const int64_t> ids,
                         std::vector<Param>& params);

// "(?, ?), (?, ?)" for a multi-row insert of `rows` rows of `columns` values.
std::string RowPlaceholders(size_t columns, size_t rows);

}  // namespace database
