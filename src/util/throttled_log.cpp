/*
 * Lets one caller per interval through to the log and counts the others, with two atomics instead
 * of a lock.
 */
#include "util/throttled_log.h"

#include "util/log.h"

namespace util {

void ThrottledLog::Log(std::string_view message) {
  int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  // The exchange below succeeds only while next_allowed_ still holds this value, so a thread that
  // loses the race is counted.
  int64_t allowed = next_allowed_.load(std::memory_order_relaxed);
  // One thread wins each interval; the others only count.
  if (now < allowed ||
      !next_allowed_.compare_exchange_strong(allowed, now + interval_.count(),
                                             std::memory_order_relaxed)) {
    suppressed_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Reads and resets in one step, so a concurrent increment lands in this line's count or the
  // next.
  uint64_t left_out = suppressed_.exchange(0, std::memory_order_relaxed);
  if (left_out == 0) {
    LogLine(message);
  } else {
    Logf("{} ({} more like it not logged)", message, left_out);
  }
}

}  // namespace util
