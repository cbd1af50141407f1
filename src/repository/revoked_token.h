#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "database/executor.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

// Records a revoked session; revoking it again only moves its expiry.
util::Status SaveRevokedToken(database::Executor& db, const std::string& jti,
                              int64_t user_id, util::Time expires_at);

// Revoked sessions that expire after `now`: session id -> Unix seconds.
util::Result<std::unordered_map<std::string, int64_t>> LoadRevokedTokens(
    database::Executor& db, util::Time now);

}  // namespace repository
