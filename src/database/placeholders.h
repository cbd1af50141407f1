#pragma once

#include <cstddef>
#include <string>

namespace database {

// "?, ?, ?" for an IN list of `count` values. Callers never send an empty
// list, so `count` is at least 1.
std::string Placeholders(size_t count);

// "(?, ?), (?, ?)" for a multi-row insert of `rows` rows of `columns` values.
std::string RowPlaceholders(size_t columns, size_t rows);

}  // namespace database
