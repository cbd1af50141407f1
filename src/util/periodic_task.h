#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace util {

// Runs `work` on a thread of its own every `period` (first after one period)
// until stopped or destroyed.
class PeriodicTask {
 public:
  PeriodicTask(std::chrono::milliseconds period, std::function<void()> work);
  // Waits for a round that is running; later rounds do not start.
  void Stop();

 private:
  std::jthread thread_;
};

}  // namespace util
