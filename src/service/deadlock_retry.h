#pragma once

#include <chrono>
#include <thread>

#include "util/error.h"

namespace service {

// The database's number for a transaction it ended to break a deadlock.
inline constexpr unsigned kDeadlockErrorNumber = 1213;
inline constexpr int kDeadlockAttempts = 5;

// Runs `attempt`, one whole transaction from its begin to its commit, again
// when the database chose it as a deadlock victim (everything it did is
// rolled back then), at most kDeadlockAttempts times in all. Any other
// outcome, and the last attempt's, is returned as it is.
template <typename Attempt>
auto RetryOnDeadlock(Attempt&& attempt) -> decltype(attempt()) {
  for (int n = 1;; ++n) {
    auto result = attempt();
    if (result || result.error().code() != kDeadlockErrorNumber ||
        n == kDeadlockAttempts) {
      return result;
    }
    // The winner usually needs a few milliseconds to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * n));
  }
}

}  // namespace service
