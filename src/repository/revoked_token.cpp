/*
 * Stores revoked sessions and reads them back in steps. RevokedTokensAfter returns unexpired rows
 * past a given id in rising order, so a caller can pass the last id it received to get the rows
 * that follow.
 */
#include "repository/revoked_token.h"

#include <utility>

namespace repository {

util::Status SaveRevokedToken(database::Executor& db, const std::string& jti,
                              int64_t user_id, util::Time expires_at) {
  // Relies on a unique key that a repeated jti collides with. The existing row then keeps its id
  // and user_id, and its expires_at takes the new value.
  auto result = db.Exec(
      "INSERT INTO revoked_tokens (jti, user_id, expires_at) VALUES (?, ?, ?) "
      "ON DUPLICATE KEY UPDATE expires_at=VALUES(expires_at)",
      jti, user_id, expires_at);
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Result<std::vector<RevokedToken>> RevokedTokensAfter(
    database::Executor& db, int64_t afterID, util::Time now) {
  auto rows = db.Query(
      "SELECT id, jti, expires_at FROM revoked_tokens "
      "WHERE id > ? AND expires_at > ? ORDER BY id",
      afterID, now);
  if (!rows) return util::Unexpected(rows.error());
  std::vector<RevokedToken> tokens;
  for (const database::Row& row : *rows) {
    RevokedToken token;
    util::Time expires_at;
    if (auto scanned = row.Scan(token.ID, token.SessionID, expires_at);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    token.ExpiresAt = expires_at.UnixSeconds();
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace repository
