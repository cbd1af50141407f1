#pragma once

// Engine-internal: the threads that run handlers, behind a bounded queue.

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <utility>

namespace http {

class WorkerQueue {
 public:
  WorkerQueue(size_t threads, size_t limit) : pool_(threads), limit_(limit) {}

  // Runs `task` on a worker unless `limit` tasks already wait for one; then
  // returns false and `task` is dropped, so a flood cannot grow the queue
  // (and every request's latency) without bound.
  template <typename Task>
  bool TryPost(Task&& task) {
    if (waiting_.fetch_add(1, std::memory_order_relaxed) >= limit_) {
      waiting_.fetch_sub(1, std::memory_order_relaxed);
      return false;
    }
    boost::asio::post(pool_, [this, task = std::forward<Task>(task)]() mutable {
      waiting_.fetch_sub(1, std::memory_order_relaxed);
      task();
    });
    return true;
  }

  // Tasks posted and not yet started.
  size_t waiting() const { return waiting_.load(std::memory_order_relaxed); }
  size_t limit() const { return limit_; }

  // Drops the tasks not yet started and waits for the running ones.
  void StopAndJoin() {
    pool_.stop();
    pool_.join();
  }

 private:
  boost::asio::thread_pool pool_;
  const size_t limit_;
  std::atomic<size_t> waiting_{0};
};

}  // namespace http
