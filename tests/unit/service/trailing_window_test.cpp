#include "service/trailing_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace service {
namespace {

using std::chrono::milliseconds;

// Reads of sparse, interleaved ids as a cluster hands them out: which ids
// each read takes, and where the next read starts.
TEST(TrailingWindowTest, TakesLateCommitsOnceWithinTheSettleTime) {
  struct Read {
    milliseconds at;
    std::vector<int64_t> rows;  // as a read above the floor returns them
    std::vector<int64_t> taken;
    int64_t floor_after;
  };
  const std::vector<Read> reads = {
      {milliseconds(0), {3, 7}, {3, 7}, 0},
      // 5 commits after 7: still taken, once; 3 and 7 are not taken again.
      {milliseconds(1000), {3, 5, 7, 10}, {5, 10}, 0},
      // Two seconds after 7 was seen the floor moves up to it.
      {milliseconds(2000), {3, 5, 7, 10}, {}, 7},
      {milliseconds(3000), {10, 13}, {13}, 10},
      // A row committed more than the settle time after a larger id is
      // below the floor by then.
      {milliseconds(5000), {9, 13, 16}, {16}, 13},
  };
  const auto start = TrailingWindow::Clock::now();
  TrailingWindow window(milliseconds(2000));
  for (const Read& read : reads) {
    std::vector<int64_t> taken;
    for (int64_t id : read.rows) {
      if (id > window.floor() && window.Take(id)) taken.push_back(id);
    }
    window.Settle(start + read.at);
    EXPECT_EQ(taken, read.taken) << "read at " << read.at.count() << " ms";
    EXPECT_EQ(window.floor(), read.floor_after)
        << "read at " << read.at.count() << " ms";
  }
}

TEST(TrailingWindowTest, StartsAboveItsFloor) {
  TrailingWindow window(milliseconds(2000), 40);
  EXPECT_FALSE(window.Take(40));
  EXPECT_TRUE(window.Take(41));
  EXPECT_FALSE(window.Take(41));
}

}  // namespace
}  // namespace service
