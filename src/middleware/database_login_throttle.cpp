/*
 * Implements the login throttle by handing each operation to a repository function, with a cutoff
 * taken from the current time wherever the window matters.
 */
#include "middleware/database_login_throttle.h"

#include <chrono>

#include "repository/login_failure.h"
#include "util/time.h"

namespace middleware {
namespace {

// Windows that started at or before this instant have passed at `now`.
util::Time WindowStart(util::Time now) {
  // With a window of 900 seconds, a call at 12:00:00 gives 11:45:00.
  return util::Time::FromUnixMicros(
      now.UnixMicros() -
      std::chrono::duration_cast<std::chrono::microseconds>(kLoginWindow)
          .count());
}

}  // namespace

bool DatabaseLoginThrottle::IsLimited(const std::string& address) const {
  auto failures = repository::LoginFailuresSince(
      db_, address, WindowStart(util::Time::Now()));
  return failures && *failures >= kMaxLoginFailures;
}

void DatabaseLoginThrottle::Record(const std::string& address) {
  // One clock reading serves both the failure's time and the cutoff, which keeps them exactly one
  // window apart.
  util::Time now = util::Time::Now();
  (void)repository::RecordLoginFailure(db_, address, now, WindowStart(now));
}

void DatabaseLoginThrottle::Reset(const std::string& address) {
  (void)repository::ClearLoginFailures(db_, address);
}

void DatabaseLoginThrottle::Cleanup() {
  (void)repository::PruneLoginFailures(db_, WindowStart(util::Time::Now()));
}

}  // namespace middleware
