#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/executor.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

// Records a revoked session; revoking it again only moves its expiry.
util::Status SaveRevokedToken(database::Executor& db, const std::string& jti,
                              int64_t user_id, util::Time expires_at);

struct RevokedToken {
  int64_t ID = 0;
  std::string SessionID;
  int64_t ExpiresAt = 0;  // Unix seconds
};

// Revoked sessions with ids above `afterID` that expire after `now`, in id
// order.
util::Result<std::vector<RevokedToken>> RevokedTokensAfter(
    database::Executor& db, int64_t afterID, util::Time now);

}  // namespace repository
