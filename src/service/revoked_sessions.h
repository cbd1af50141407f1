#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

// Session ids of revoked tokens with their expiry (Unix seconds). Every
// token validation reads it, so each operation holds the one lock only for
// the map access.
class RevokedSessions {
 public:
  bool Contains(const std::string& session_id) const;
  // Drops entries that have expired by `now`, then records the session.
  void Add(const std::string& session_id, int64_t expires_at, int64_t now);
  // Drops entries that have expired by `now`, then records the sessions.
  void Merge(const std::unordered_map<std::string, int64_t>& sessions,
             int64_t now);
  void Replace(std::unordered_map<std::string, int64_t> sessions);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int64_t> sessions_;
};

// The process-wide set, filled from the database at start and kept in step
// by the revocation tail.
RevokedSessions& revokedSessions();

}  // namespace service
