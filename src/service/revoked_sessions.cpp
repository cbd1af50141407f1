/*
 * Keeps the revoked sessions in a map behind one mutex, which Contains, Merge and Replace each
 * hold while they touch it; Add goes through Merge and must not lock first.
 */
#include "service/revoked_sessions.h"

#include <utility>

namespace service {

bool RevokedSessions::Contains(const std::string& session_id) const {
  std::lock_guard lock(mutex_);
  return sessions_.contains(session_id);
}

void RevokedSessions::Add(const std::string& session_id, int64_t expires_at,
                          int64_t now) {
  Merge({{session_id, expires_at}}, now);
}

void RevokedSessions::Merge(
    const std::unordered_map<std::string, int64_t>& sessions, int64_t now) {
  std::lock_guard lock(mutex_);
  // An entry goes once its expiry equals now, the same second from which ValidateSession refuses a
  // session as expired.
  std::erase_if(sessions_,
                [now](const auto& entry) { return entry.second <= now; });
  for (const auto& [session_id, expires_at] : sessions) {
    sessions_[session_id] = expires_at;
  }
}

void RevokedSessions::Replace(
    std::unordered_map<std::string, int64_t> sessions) {
  std::lock_guard lock(mutex_);
  sessions_ = std::move(sessions);
}

RevokedSessions& revokedSessions() {
  static RevokedSessions sessions;
  return sessions;
}

}  // namespace service
