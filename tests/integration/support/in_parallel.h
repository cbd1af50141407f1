#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// Runs `work(i)` for i in 0..count-1 on as many threads, released together
// once all have started, and waits for them.
template <typename Work>
void InParallel(int count, Work work) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < count) std::this_thread::yield();
      work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace testsupport
