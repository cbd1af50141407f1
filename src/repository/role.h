#pragma once

#include <cstdint>
#include <string_view>

#include "database/executor.h"
#include "util/error.h"

namespace repository {

// Id of the enabled role with this code; a missing or disabled role is the
// database layer's no-rows error.
util::Result<int64_t> roleIDByCode(database::Executor& db,
                                   std::string_view code);

}  // namespace repository
