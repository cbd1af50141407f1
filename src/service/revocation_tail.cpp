/*
 * Copies revocations newly found in the database into the process-wide revoked set, with the
 * trailing window deciding which rows still count as new.
 */
#include "service/revocation_tail.h"

#include <string>
#include <unordered_map>

#include "repository/revoked_token.h"
#include "service/revoked_sessions.h"
#include "util/time.h"

namespace service {

util::Status RevocationTail::Poll() {
  util::Time now = util::Time::Now();
  auto tokens = repository::RevokedTokensAfter(db_, window_.floor(), now);
  if (!tokens) return util::Unexpected(tokens.error());
  std::unordered_map<std::string, int64_t> revoked;
  for (const repository::RevokedToken& token : *tokens) {
    if (window_.Take(token.ID)) revoked[token.SessionID] = token.ExpiresAt;
  }
  if (!revoked.empty()) revokedSessions().Merge(revoked, now.UnixSeconds());
  // Reached only after a successful read; a failed one returns before the window is settled.
  window_.Settle(TrailingWindow::Clock::now());
  return {};
}

}  // namespace service
