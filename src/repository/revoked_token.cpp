#include "repository/revoked_token.h"

namespace repository {

util::Status SaveRevokedToken(database::Executor& db, const std::string& jti,
                              int64_t user_id, util::Time expires_at) {
  auto result = db.Exec(
      "INSERT INTO revoked_tokens (jti, user_id, expires_at) VALUES (?, ?, ?) "
      "ON DUPLICATE KEY UPDATE expires_at=VALUES(expires_at)",
      jti, user_id, expires_at);
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Result<std::unordered_map<std::string, int64_t>> LoadRevokedTokens(
    database::Executor& db, util::Time now) {
  auto rows = db.Query(
      "SELECT jti, expires_at FROM revoked_tokens WHERE expires_at > ?", now);
  if (!rows) return util::Unexpected(rows.error());
  std::unordered_map<std::string, int64_t> sessions;
  for (const database::Row& row : *rows) {
    std::string jti;
    util::Time expires_at;
    if (auto scanned = row.Scan(jti, expires_at); !scanned) {
      return util::Unexpected(scanned.error());
    }
    sessions[std::move(jti)] = expires_at.UnixSeconds();
  }
  return sessions;
}

}  // namespace repository
