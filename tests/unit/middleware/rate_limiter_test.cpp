#include "middleware/rate_limiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace middleware {
namespace {

using std::chrono::seconds;

// A limiter on a clock the test moves by hand.
class RateLimiterTest : public ::testing::Test {
 protected:
  RateLimiterTest() : limiter_([this] { return now_; }) {}

  void Fail(const std::string& address, int times) {
    for (int i = 0; i < times; ++i) limiter_.Record(address);
  }
  void Advance(seconds by) { now_ += by; }

  std::chrono::steady_clock::time_point now_{seconds(1'000'000)};
  RateLimiter limiter_;
};

TEST_F(RateLimiterTest, FifthFailureLocksUntilTheWindowFromTheFirstEnds) {
  Fail("10.0.0.1", 4);
  EXPECT_FALSE(limiter_.IsLimited("10.0.0.1"));
  Advance(seconds(800));
  Fail("10.0.0.1", 1);
  EXPECT_TRUE(limiter_.IsLimited("10.0.0.1"));
  EXPECT_FALSE(limiter_.IsLimited("10.0.0.2"));

  // The window does not slide with the later failure.
  Advance(seconds(99));
  EXPECT_TRUE(limiter_.IsLimited("10.0.0.1"));
  Advance(seconds(1));
  EXPECT_FALSE(limiter_.IsLimited("10.0.0.1"));

  // The next failure opens a new window counting from one.
  Fail("10.0.0.1", 4);
  EXPECT_FALSE(limiter_.IsLimited("10.0.0.1"));
  Fail("10.0.0.1", 1);
  EXPECT_TRUE(limiter_.IsLimited("10.0.0.1"));
}

TEST_F(RateLimiterTest, SuccessClearsTheCount) {
  Fail("10.0.0.1", 4);
  limiter_.Reset("10.0.0.1");
  Fail("10.0.0.1", 4);
  EXPECT_FALSE(limiter_.IsLimited("10.0.0.1"));

  Fail("10.0.0.1", 1);
  ASSERT_TRUE(limiter_.IsLimited("10.0.0.1"));
  limiter_.Reset("10.0.0.1");
  EXPECT_FALSE(limiter_.IsLimited("10.0.0.1"));
}

TEST_F(RateLimiterTest, CleanupForgetsOnlyFinishedWindows) {
  Fail("old", 5);
  Advance(seconds(600));
  Fail("recent", 5);
  Advance(seconds(300));  // "old" is exactly one window old

  limiter_.Cleanup();
  EXPECT_EQ(limiter_.size(), 1u);
  EXPECT_TRUE(limiter_.IsLimited("recent"));
  EXPECT_FALSE(limiter_.IsLimited("old"));
}

// Four failures from four threads at once must count as four: one lost
// update would leave the address free after the fifth.
TEST_F(RateLimiterTest, FailuresFromManyThreadsAreAllCounted) {
  constexpr int kThreads = 4;
  constexpr int kAddresses = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int a = 0; a < kAddresses; ++a) {
        limiter_.Record("10.1." + std::to_string(a));
      }
    });
  }
  // Readers and the sweep run alongside the writers.
  threads.emplace_back([this] {
    for (int a = 0; a < kAddresses; ++a) {
      limiter_.IsLimited("10.1." + std::to_string(a));
      limiter_.Cleanup();
      limiter_.Reset("other");
    }
  });
  for (std::thread& thread : threads) thread.join();

  for (int a = 0; a < kAddresses; ++a) {
    std::string address = "10.1." + std::to_string(a);
    ASSERT_FALSE(limiter_.IsLimited(address)) << address;
    limiter_.Record(address);
    ASSERT_TRUE(limiter_.IsLimited(address)) << address;
  }
}

}  // namespace
}  // namespace middleware
