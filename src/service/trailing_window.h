#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>

namespace service {

// Tails a table by its auto-increment id where ids need not commit in
// order: on a cluster each node hands out its own interleaved series, and
// a row may commit after one with a larger id. Reads start above a floor
// that trails the highest id seen by `settle`, and the ids above the floor
// are remembered, so every row is taken exactly once unless its commit
// lags a larger id's by more than `settle`.
//
//   auto rows = ReadAfter(window.floor());
//   for (row : rows) if (window.Take(row.id)) handle(row);
//   window.Settle(Clock::now());
class TrailingWindow {
 public:
  using Clock = std::chrono::steady_clock;

  // Rows up to `floor` count as taken.
  explicit TrailingWindow(Clock::duration settle, int64_t floor = 0)
      : settle_(settle), floor_(floor), highest_(floor) {}

  // Read rows with ids above this.
  int64_t floor() const { return floor_; }
  // The highest id taken, or the floor.
  int64_t highest() const { return highest_; }
  // Whether `id` counts as taken.
  bool Taken(int64_t id) const { return id <= floor_ || taken_.contains(id); }
  // True the first time an id above the floor is offered.
  bool Take(int64_t id);
  // After each read: raises the floor to the highest id seen `settle` ago.
  void Settle(Clock::time_point now);

 private:
  Clock::duration settle_;
  int64_t floor_;
  int64_t highest_;
  std::set<int64_t> taken_;
  // (when, highest id taken by then), oldest first.
  std::deque<std::pair<Clock::time_point, int64_t>> marks_;
};

}  // namespace service
