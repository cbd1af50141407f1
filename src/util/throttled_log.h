#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace util {

// Logs an event that can repeat once per request at most once per
// `interval`, saying how many were left out since the last line, so a burst
// cannot flood the log.
class ThrottledLog {
 public:
  explicit ThrottledLog(
      std::chrono::steady_clock::duration interval = std::chrono::seconds(1))
      : interval_(interval) {}

  void Log(std::string_view message);

 private:
  const std::chrono::steady_clock::duration interval_;
  std::atomic<int64_t> next_allowed_{0};  // steady clock ticks
  std::atomic<uint64_t> suppressed_{0};
};

}  // namespace util
