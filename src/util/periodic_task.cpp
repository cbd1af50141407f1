/*
 * Runs a callback periodically on a jthread whose timed wait a stop request cuts short.
 */
#include "util/periodic_task.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

namespace util {

PeriodicTask::PeriodicTask(std::chrono::milliseconds period,
                           std::function<void()> work)
    : thread_([period, work = std::move(work)](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Returns false after a full period, which runs a round, and true once a stop is
        // requested. The period counts from the end of the previous round.
        while (!wake.wait_for(lock, stop, period,
                              [&] { return stop.stop_requested(); })) {
          work();
        }
      }) {}

void PeriodicTask::Stop() {
  thread_.request_stop();
  // After the first join the thread is no longer joinable, so calling Stop again does nothing.
  if (thread_.joinable()) thread_.join();
}

}  // namespace util
