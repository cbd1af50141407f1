/*
 * Reads the live revocations and swaps them in whole; when the read fails, the set in memory stays
 * as it was.
 */
#include "service/revoked_sessions_load.h"

#include <utility>

#include "repository/revoked_token.h"
#include "service/revoked_sessions.h"
#include "util/time.h"

namespace service {

util::Status LoadRevokedSessions(database::Executor& db) {
  auto sessions = repository::LoadRevokedTokens(db, util::Time::Now());
  if (!sessions) return util::Unexpected(sessions.error());
  revokedSessions().Replace(std::move(*sessions));
  return {};
}

}  // namespace service
