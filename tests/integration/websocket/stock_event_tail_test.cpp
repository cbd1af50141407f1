// The tail reads payloads only of rows it has not sent: rows committed
// late with a lower id (interleaved ids on a cluster) must still be sent,
// whole and once, against the real table.

#include "service/stock_event_tail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database/database.h"
#include "service/stock_update_publisher.h"
#include "shared_database.h"

namespace {

class Recorder final : public service::StockUpdatePublisher {
 public:
  void Publish(int64_t organizationID, std::string payload) override {
    sent.emplace_back(organizationID, std::move(payload));
  }
  std::vector<std::pair<int64_t, std::string>> sent;
};

class StockEventTailTest
    : public testsupport::SharedDatabaseTest<StockEventTailTest> {
 protected:
  static void SetUpTestSuite() { db = OpenDatabase("evtail"); }
  static inline testsupport::TestDatabase* db = nullptr;
};

TEST_F(StockEventTailTest, SendsLateRowsWholeAndEveryRowOnce) {
  struct Poll {
    std::vector<int64_t> committed;  // ids written before the poll
    std::vector<int64_t> sent;
  };
  const std::vector<Poll> polls = {
      {{20}, {20}},
      // 10 commits after 20 was sent; 30 arrives with it.
      {{10, 30}, {10, 30}},
      {{}, {}},
      {{15, 25}, {15, 25}},
      {{40}, {40}},
  };
  db->Exec("DELETE FROM stock_events");
  Recorder clients;
  service::StockEventTail tail(database::DB(), clients);
  ASSERT_TRUE(tail.Start());
  for (size_t i = 0; i < polls.size(); ++i) {
    for (int64_t id : polls[i].committed) {
      db->Exec(
          "INSERT INTO stock_events (id, organization_id, payload, "
          "created_at) VALUES (" +
          std::to_string(id) + ", " + std::to_string(id % 3 + 1) +
          ", '{\"event\":" + std::to_string(id) + "}', UTC_TIMESTAMP(6))");
    }
    clients.sent.clear();
    ASSERT_TRUE(tail.Poll());
    std::vector<std::pair<int64_t, std::string>> expected;
    for (int64_t id : polls[i].sent) {
      expected.emplace_back(id % 3 + 1,
                            "{\"event\":" + std::to_string(id) + "}");
    }
    EXPECT_EQ(clients.sent, expected) << "poll " << i;
  }
}

}  // namespace
