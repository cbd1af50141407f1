#pragma once

// The login throttle: failed logins are counted per client address in a
// fixed window that starts at the first failure; five failures lock the
// address out of login until the window has passed, and a success clears it.
//
//   login.Use(middleware::RateLimitMiddleware());
//   ...in the login handler:
//   if (middleware::RefuseIfRateLimited(c)) return;
//   ok ? middleware::ResetAttempts(ip) : middleware::RecordFailedAttempt(ip);

#include <chrono>
#include <cstddef>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "http/context.h"

namespace middleware {

inline constexpr std::chrono::seconds kLoginWindow{900};
inline constexpr int kMaxLoginFailures = 5;
inline constexpr std::chrono::seconds kCleanupPeriod{1800};

struct LoginAttempt {
  int Count = 0;
  std::chrono::steady_clock::time_point FirstTime;
};

// Failure counts by client address. Safe from any thread; checks share a
// read lock, changes take the write lock only for the map operation.
class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit RateLimiter(Clock now = std::chrono::steady_clock::now)
      : now_(std::move(now)) {}

  bool IsLimited(const std::string& address) const;
  void Record(const std::string& address);
  void Reset(const std::string& address);
  // Forgets addresses whose window has passed.
  void Cleanup();
  // Addresses currently tracked.
  size_t size() const;

 private:
  bool Expired(const LoginAttempt& attempt,
               std::chrono::steady_clock::time_point now) const {
    return now - attempt.FirstTime >= kLoginWindow;
  }

  Clock now_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, LoginAttempt> attempts_;
};

// The process-wide limiter of login attempts.
RateLimiter& loginRateLimiter();
bool IsRateLimited(const std::string& address);
void RecordFailedAttempt(const std::string& address);
void ResetAttempts(const std::string& address);

// Sweeps the login limiter every kCleanupPeriod for the life of the process;
// later calls do nothing.
void StartCleanup();

// Answers 429 and returns true when the client is locked out of login.
bool RefuseIfRateLimited(http::Context& c);
// The name the route table lists it under.
inline constexpr std::string_view kRateLimitMiddlewareName =
    "RateLimitMiddleware";
http::Middleware RateLimitMiddleware();

}  // namespace middleware
