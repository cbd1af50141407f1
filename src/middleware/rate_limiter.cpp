/*
 * Counts failed logins per address in a mutex-guarded map and answers 429 once an address reaches
 * the limit. The free functions go through loginThrottle(), which picks the installed throttle or
 * else the process-wide limiter. The middleware only checks; outcomes are reported through
 * RecordFailedAttempt and ResetAttempts.
 */
#include "middleware/rate_limiter.h"

#include <atomic>
#include <mutex>
#include <string>

#include "response/response.h"

namespace middleware {

bool RateLimiter::IsLimited(const std::string& address) const {
  auto now = now_();
  std::shared_lock lock(mutex_);
  auto it = attempts_.find(address);
  // An expired entry counts as absent but stays in the map, because erasing it would need the
  // write lock.
  if (it == attempts_.end() || Expired(it->second, now)) return false;
  return it->second.Count >= kMaxLoginFailures;
}

void RateLimiter::Record(const std::string& address) {
  auto now = now_();
  std::unique_lock lock(mutex_);
  auto [it, inserted] = attempts_.try_emplace(address);
  LoginAttempt& attempt = it->second;
  // FirstTime stays put while Count grows. Failures at 0, 100, 200, 300 and 400 s limit the
  // address until 900 s; one at 900 s starts a new window with Count 1.
  if (inserted || Expired(attempt, now)) {
    attempt = {.Count = 1, .FirstTime = now};
  } else {
    ++attempt.Count;
  }
}

void RateLimiter::Reset(const std::string& address) {
  std::unique_lock lock(mutex_);
  attempts_.erase(address);
}

void RateLimiter::Cleanup() {
  auto now = now_();
  std::unique_lock lock(mutex_);
  std::erase_if(attempts_,
                [&](const auto& entry) { return Expired(entry.second, now); });
}

size_t RateLimiter::size() const {
  std::shared_lock lock(mutex_);
  return attempts_.size();
}

RateLimiter& loginRateLimiter() {
  static RateLimiter limiter;
  return limiter;
}

namespace {

// Null until a throttle is installed. The pointer is borrowed and never deleted here.
std::atomic<LoginThrottle*> installed_throttle{nullptr};

}  // namespace

LoginThrottle& loginThrottle() {
  LoginThrottle* installed = installed_throttle.load();
  return installed != nullptr ? *installed : loginRateLimiter();
}

void useLoginThrottle(LoginThrottle& throttle) {
  installed_throttle.store(&throttle);
}

bool IsRateLimited(const std::string& address) {
  return loginThrottle().IsLimited(address);
}

void RecordFailedAttempt(const std::string& address) {
  loginThrottle().Record(address);
}

void ResetAttempts(const std::string& address) {
  loginThrottle().Reset(address);
}

bool RefuseIfRateLimited(http::Context& c) {
  if (!IsRateLimited(c.client_ip())) return false;
  response::Error(c, 429, "too many login attempts, please try again later");
  return true;
}

http::Middleware RateLimitMiddleware() {
  auto throttle = [](http::Context& c, const http::Next& next) {
    if (!RefuseIfRateLimited(c)) next();
  };
  return http::Middleware(std::string(kRateLimitMiddlewareName), throttle);
}

}  // namespace middleware
