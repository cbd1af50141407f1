#include "service/deadlock_retry.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace service::detail {

void PauseBeforeAttempt(int attempt) {
  thread_local std::minstd_rand random(std::random_device{}());
  const int ceiling = 1 << std::min(attempt, 6);  // 4 ms up to 64 ms
  std::this_thread::sleep_for(std::chrono::milliseconds(
      std::uniform_int_distribution<int>(1, ceiling)(random)));
}

std::mutex& RetryLane() {
  static std::mutex lane;
  return lane;
}

}  // namespace service::detail
