/*
 * Checks the set of signed-out sessions: adding, sweeping by expiry, replacing the contents, and
 * use from several threads. The caller passes the time in, so the fixed kNow decides what has
 * expired and no case has to wait.
 */
#include "service/revoked_sessions.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace service {
namespace {

constexpr int64_t kNow = 1'000'000;

TEST(RevokedSessionsTest, AddingDropsOnlyExpiredEntries) {
  RevokedSessions revoked;
  revoked.Add("expired", kNow - 1, kNow - 10);
  revoked.Add("at-now", kNow, kNow - 10);
  revoked.Add("live", kNow + 60, kNow - 10);
  // The first three were added at kNow - 10, when none had expired. This call brings the time to
  // kNow, and an expiry equal to it already counts as past.
  revoked.Add("new", kNow + 60, kNow);
  EXPECT_FALSE(revoked.Contains("expired"));
  EXPECT_FALSE(revoked.Contains("at-now"));
  EXPECT_TRUE(revoked.Contains("live"));
  EXPECT_TRUE(revoked.Contains("new"));

  revoked.Replace({{"loaded", kNow + 60}});
  EXPECT_TRUE(revoked.Contains("loaded"));
  EXPECT_FALSE(revoked.Contains("live"));
}

// Sign-outs on several threads while every request checks the set: no
// revocation may be lost.
TEST(RevokedSessionsTest, RevocationsFromManyThreadsAllHold) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  RevokedSessions revoked;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&revoked, t] {
      for (int i = 0; i < kPerThread; ++i) {
        revoked.Add(std::to_string(t) + "-" + std::to_string(i), kNow + 60,
                    kNow);
      }
    });
  }
  threads.emplace_back([&revoked] {
    for (int i = 0; i < kThreads * kPerThread; ++i) {
      // The answer is ignored, since the id may not have been added yet; the read only competes
      // with the writers.
      revoked.Contains("0-" + std::to_string(i % kPerThread));
    }
  });
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      std::string id = std::to_string(t) + "-" + std::to_string(i);
      ASSERT_TRUE(revoked.Contains(id)) << id;
    }
  }
}

}  // namespace
}  // namespace service
