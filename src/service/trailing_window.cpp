/*
 * Remembers taken ids above the floor; Settle, called after a read, raises the floor from timed
 * marks and forgets the ids it passes.
 */
#include "service/trailing_window.h"

#include <algorithm>

namespace service {

bool TrailingWindow::Take(int64_t id) {
  if (id <= floor_ || !taken_.insert(id).second) return false;
  highest_ = std::max(highest_, id);
  return true;
}

void TrailingWindow::Settle(Clock::time_point now) {
  if (marks_.empty() || marks_.back().second != highest_) {
    marks_.emplace_back(now, highest_);
  }
  // With a settle of 2 s, a mark (0 s, 120) lifts the floor to 120 at the first call from 2 s on.
  while (!marks_.empty() && now - marks_.front().first >= settle_) {
    floor_ = std::max(floor_, marks_.front().second);
    marks_.pop_front();
  }
  taken_.erase(taken_.begin(), taken_.upper_bound(floor_));
}

}  // namespace service
