#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrProtectedRole{
    "super administrator role cannot be changed"};
inline constexpr util::ErrorKind ErrUnknownPermissionCodes{
    "one or more permission codes do not exist"};

// Id of the enabled role with this code; a missing or disabled role is the
// database layer's no-rows error.
util::Result<int64_t> roleIDByCode(database::Executor& db,
                                   std::string_view code);

// Values trimmed of Unicode white space (full-width blanks included),
// without empty ones and repeats, in first-occurrence order.
std::vector<std::string> uniqueStrings(const std::vector<std::string>& values);

}  // namespace repository
