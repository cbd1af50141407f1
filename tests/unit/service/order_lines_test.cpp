/*
 * Checks how order numbers are formatted, how order lines are sorted and merged by material, and
 * how deadlocked work is repeated. The line helpers return indexes into the caller's list, so the
 * lines themselves stay where they are. The retry cases count calls of a closure that fails with a
 * chosen error code, and the lane case uses real threads to show who waits for whom.
 */
#include "service/order_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "model/inventory.h"
#include "service/deadlock_retry.h"

namespace {

TEST(OrderNoTest, PadsToEightDigitsAndNeverCuts) {
  struct Case {
    std::string prefix;
    int64_t id;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"IN", 42, "IN-00000042"},
           {"OUT", 123456789, "OUT-123456789"},
           {"AP", 7, "AP-00000007"},
           {"IN", 0, "IN-00000000"},
           {"OUT", 99999999, "OUT-99999999"},
       }) {
    EXPECT_EQ(model::OrderNo(c.prefix, c.id), c.want);
  }
}

// The result holds positions, not ids: material 1 sits at 3, material 3 at 1 and 4, material 9 at
// 0 and 2.
TEST(MaterialSortedIndexesTest, AscendingByMaterialKeepingEqualIdsInOrder) {
  EXPECT_EQ(service::materialSortedIndexes({9, 3, 9, 1, 3}),
            (std::vector<size_t>{3, 1, 4, 0, 2}));
  EXPECT_TRUE(service::materialSortedIndexes({}).empty());
}

TEST(PlanMaterialChangesTest, UnionOfOldAndNewAscendingWithSummedOldLines) {
  std::vector<service::MaterialChange> plan =
      service::PlanMaterialChanges({{7, 3}, {5, 1}, {7, 4}}, {9, 7, 9});
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].MaterialID, 5);
  EXPECT_EQ(plan[0].OldQuantity, 1);
  EXPECT_TRUE(plan[0].NewLines.empty());
  EXPECT_EQ(plan[1].MaterialID, 7);
  EXPECT_EQ(plan[1].OldQuantity, 7);
  EXPECT_EQ(plan[1].NewLines, std::vector<size_t>{1});
  EXPECT_EQ(plan[2].MaterialID, 9);
  EXPECT_EQ(plan[2].OldQuantity, 0);
  EXPECT_EQ(plan[2].NewLines, (std::vector<size_t>{0, 2}));
}

util::Status Failure(unsigned code) {
  return util::Unexpected(util::Error(std::string("db")).WithCode(code));
}

TEST(RetryOnDeadlockTest, RepeatsOnlyDeadlockVictimsAndOnlyBoundedly) {
  int calls = 0;
  // Fails on calls one and two and succeeds on the third.
  util::Status result = service::RetryOnDeadlock(1, [&]() -> util::Status {
    return ++calls < 3 ? Failure(service::kDeadlockErrorNumber)
                       : util::Status{};
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(calls, 3);

  calls = 0;
  result = service::RetryOnDeadlock(1, [&] {
    ++calls;
    return Failure(1205);  // a lock wait timeout is not retried
  });
  EXPECT_EQ(result.error().code(), 1205u);
  EXPECT_EQ(calls, 1);

  calls = 0;
  result = service::RetryOnDeadlock(1, [&] {
    ++calls;
    return Failure(service::kDeadlockErrorNumber);
  });
  EXPECT_EQ(result.error().code(), service::kDeadlockErrorNumber);
  EXPECT_EQ(calls, service::kDeadlockAttempts);
}

// Repeated attempts of one organization take turns; another organization's
// never wait behind them.
TEST(RetryLaneTest, OnlyTheSameOrganizationWaits) {
  // Held in an optional so that the lane can be let go partway through the test.
  std::optional<service::detail::RetryLane> held(std::in_place, 1);
  auto other = std::async(std::launch::async,
                          [] { service::detail::RetryLane lane(2); });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::atomic<bool> entered{false};
  auto same = std::async(std::launch::async, [&] {
    service::detail::RetryLane lane(1);
    entered = true;
  });
  EXPECT_EQ(same.wait_for(std::chrono::milliseconds(100)),
            std::future_status::timeout);
  EXPECT_FALSE(entered);
  // Must come before the future same is destroyed: a std::async future waits for its thread, and
  // that thread waits for this lane.
  held.reset();
  same.wait();
  EXPECT_TRUE(entered);
}

}  // namespace
