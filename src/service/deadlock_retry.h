#pragma once

#include <mutex>

#include "util/error.h"

namespace service {

// The database's number for a transaction it ended to break a deadlock.
inline constexpr unsigned kDeadlockErrorNumber = 1213;
inline constexpr int kDeadlockAttempts = 10;

namespace detail {
// A random pause that grows with the attempt, so that transactions that
// collided do not meet again in step.
void PauseBeforeAttempt(int attempt);
// Repeated attempts run one at a time in the process, so a storm of
// collisions thins out instead of feeding itself.
std::mutex& RetryLane();
}  // namespace detail

// Runs `attempt`, one whole transaction from its begin to its commit, again
// when the database chose it as a deadlock victim (everything it did was
// rolled back then), at most kDeadlockAttempts times in all. Any other
// outcome, and the last attempt's, is returned as it is. A repeated attempt
// holds no connection while it waits for its turn.
template <typename Attempt>
auto RetryOnDeadlock(Attempt&& attempt) -> decltype(attempt()) {
  auto result = attempt();
  for (int n = 2; n <= kDeadlockAttempts && !result &&
                  result.error().code() == kDeadlockErrorNumber;
       ++n) {
    detail::PauseBeforeAttempt(n);
    std::lock_guard lane(detail::RetryLane());
    result = attempt();
  }
  return result;
}

}  // namespace service
