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

// Where failed logins are counted. Safe from any thread.
class LoginThrottle {
 public:
  virtual ~LoginThrottle() = default;
  virtual bool IsLimited(const std::string& address) const = 0;
  virtual void Record(const std::string& address) = 0;
  virtual void Reset(const std::string& address) = 0;
  // Forgets addresses whose window has passed.
  virtual void Cleanup() = 0;
};

// Failure counts by client address in this process's memory. Checks share a
// read lock, changes take the write lock only for the map operation.
class RateLimiter final : public LoginThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit RateLimiter(Clock now = std::chrono::steady_clock::now)
      : now_(std::move(now)) {}

  bool IsLimited(const std::string& address) const override;
  void Record(const std::string& address) override;
  void Reset(const std::string& address) override;
  void Cleanup() override;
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

// The process's own limiter, which counts logins unless another throttle
// is installed.
RateLimiter& loginRateLimiter();
// The throttle the login uses.
LoginThrottle& loginThrottle();
// Installs `throttle`, which must live as long as the process serves, in
// place of the process's own limiter. Call it before serving.
void useLoginThrottle(LoginThrottle& throttle);
bool IsRateLimited(const std::string& address);
void RecordFailedAttempt(const std::string& address);
void ResetAttempts(const std::string& address);

// Answers 429 and returns true when the client is locked out of login.
bool RefuseIfRateLimited(http::Context& c);
// The name the route table lists it under.
inline constexpr std::string_view kRateLimitMiddlewareName =
    "RateLimitMiddleware";
http::Middleware RateLimitMiddleware();

}  // namespace middleware
