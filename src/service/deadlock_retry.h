#pragma once

#include <cstdint>

#include "util/error.h"

namespace service {

// The database's number for a transaction it ended to break a deadlock.
inline constexpr unsigned kDeadlockErrorNumber = 1213;
inline constexpr int kDeadlockAttempts = 10;

namespace detail {
// A random pause that grows with the attempt, so that transactions that
// collided do not meet again in step.
void PauseBeforeAttempt(int attempt);

// Repeated attempts of one organization run one at a time in the process,
// so a storm of collisions thins out instead of feeding itself; those of
// different organizations, which share no balance rows, never wait for
// each other.
class RetryLane {
 public:
  explicit RetryLane(int64_t organizationID);
  ~RetryLane();
  RetryLane(const RetryLane&) = delete;
  RetryLane& operator=(const RetryLane&) = delete;

 private:
  int64_t organization_id_;
};
}  // namespace detail

// Runs `attempt`, one whole transaction of the organization's from its
// begin to its commit, again when the database chose it as a deadlock
// victim (everything it did was rolled back then), at most
// kDeadlockAttempts times in all. Any other outcome, and the last
// attempt's, is returned as it is. A repeated attempt holds no connection
// while it waits for its turn.
template <typename Attempt>
auto RetryOnDeadlock(int64_t organizationID, Attempt&& attempt)
    -> decltype(attempt()) {
  auto result = attempt();
  for (int n = 2; n <= kDeadlockAttempts && !result &&
                  result.error().code() == kDeadlockErrorNumber;
       ++n) {
    detail::PauseBeforeAttempt(n);
    detail::RetryLane lane(organizationID);
    result = attempt();
  }
  return result;
}

}  // namespace service
