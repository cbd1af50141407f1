/*
 * Spaces out repeated attempts and lets them through one at a time per organization. A
 * process-wide map under one mutex holds the lanes: RetryLane counts itself in and waits for its
 * lane to be free, and its destructor frees the lane.
 */
#include "service/deadlock_retry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

namespace service::detail {
namespace {

struct Lane {
  int users = 0;  // holding or waiting
  bool busy = false;
};

// An organization's lane lives only while someone holds or waits for it.
struct Lanes {
  std::mutex mutex;
  std::condition_variable released;
  std::unordered_map<int64_t, Lane> by_organization;
};

Lanes& TheLanes() {
  static Lanes lanes;
  return lanes;
}

}  // namespace

void PauseBeforeAttempt(int attempt) {
  thread_local std::minstd_rand random(std::random_device{}());
  const int ceiling = 1 << std::min(attempt, 6);  // 4 ms up to 64 ms
  std::this_thread::sleep_for(std::chrono::milliseconds(
      std::uniform_int_distribution<int>(1, ceiling)(random)));
}

RetryLane::RetryLane(int64_t organizationID)
    : organization_id_(organizationID) {
  Lanes& lanes = TheLanes();
  std::unique_lock lock(lanes.mutex);
  Lane& lane = lanes.by_organization[organizationID];
  // Counting in before the wait keeps the entry from being erased, and map insertions do not move
  // it, so the reference stays valid.
  ++lane.users;
  lanes.released.wait(lock, [&] { return !lane.busy; });
  lane.busy = true;
}

RetryLane::~RetryLane() {
  Lanes& lanes = TheLanes();
  {
    std::lock_guard lock(lanes.mutex);
    auto lane = lanes.by_organization.find(organization_id_);
    lane->second.busy = false;
    if (--lane->second.users == 0) lanes.by_organization.erase(lane);
  }
  // All lanes share this condition variable, so waking a single waiter could pick one of another
  // organization.
  lanes.released.notify_all();
}

}  // namespace service::detail
