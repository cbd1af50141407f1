#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "database/errors.h"
#include "database/pool.h"
#include "database_fixture.h"

namespace database {
namespace {

using testing::DatabaseTest;
using testing::FailsWith;

class TxTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(pool().Exec("DROP TABLE IF EXISTS tx_orders"));
    ASSERT_TRUE(pool().Exec(
        "CREATE TABLE tx_orders (id BIGINT AUTO_INCREMENT PRIMARY KEY, "
        "order_no VARCHAR(20) NOT NULL UNIQUE) ENGINE=InnoDB"));
  }

  int64_t CountOrders() {
    util::Result<Row> row = pool().QueryRow("SELECT COUNT(*) FROM tx_orders");
    int64_t count = -1;
    EXPECT_TRUE(row && row->Scan(count));
    return count;
  }

  static constexpr std::string_view kInsert =
      "INSERT INTO tx_orders (order_no) VALUES (?)";
};

TEST_F(TxTest, DestroyedWithoutCommitRollsBack) {
  {
    util::Result<Tx> tx = pool().BeginTx();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->Exec(kInsert, "IN-1"));
    // A failing second step is the usual reason for an early return.
    util::Result<ExecResult> duplicate = tx->Exec(kInsert, "IN-1");
    ASSERT_FALSE(duplicate);
  }
  EXPECT_EQ(CountOrders(), 0);
  EXPECT_EQ(pool().Stats().in_use, 0);
}

TEST_F(TxTest, CommitMakesChangesVisibleToOtherConnections) {
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->Exec(kInsert, "IN-1"));
  ASSERT_TRUE(tx->Exec(kInsert, "IN-2"));
  EXPECT_EQ(CountOrders(), 0) << "uncommitted rows leaked";
  ASSERT_TRUE(tx->Commit());
  EXPECT_EQ(CountOrders(), 2);
}

TEST_F(TxTest, FinishedTransactionRefusesFurtherUse) {
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->Rollback());
  EXPECT_TRUE(FailsWith(tx->Commit(), ErrTxDone));
  EXPECT_TRUE(FailsWith(tx->Rollback(), ErrTxDone));
  EXPECT_TRUE(FailsWith(tx->Exec(kInsert, "IN-1"), ErrTxDone));
  EXPECT_TRUE(FailsWith(tx->Query("SELECT 1"), ErrTxDone));
}

TEST_F(TxTest, MovedTransactionKeepsItsWork) {
  std::optional<Tx> moved;
  {
    util::Result<Tx> begun = pool().BeginTx();
    ASSERT_TRUE(begun);
    ASSERT_TRUE(begun->Exec(kInsert, "IN-1"));
    moved.emplace(std::move(*begun));
  }  // destroying the moved-from shell must not roll back
  ASSERT_TRUE(moved->Commit());
  EXPECT_EQ(CountOrders(), 1);

  util::Result<Tx> first = pool().BeginTx();
  util::Result<Tx> second = pool().BeginTx();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->Exec(kInsert, "IN-2"));
  *first = std::move(*second);  // the overwritten transaction rolls back
  ASSERT_TRUE(first->Commit());
  EXPECT_EQ(CountOrders(), 1);
}

TEST_F(TxTest, RepositoryRoutinesRunOnEitherExecutor) {
  auto insert = [](Executor& executor, std::string_view number) {
    return executor.Exec(kInsert, number);
  };
  ASSERT_TRUE(insert(pool(), "IN-1"));
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(insert(*tx, "IN-2"));
  ASSERT_TRUE(tx->Commit());
  EXPECT_EQ(CountOrders(), 2);
}

// The server rolls a deadlock victim back whole, and statements sent after
// that would each commit on their own (a Galera node ends a transaction so
// when another node's commit needs its rows). So a caller that ignores the
// error cannot commit a fragment.
TEST_F(TxTest, DeadlockVictimRunsNothingMore) {
  ASSERT_TRUE(pool().Exec(kInsert, "IN-1"));
  ASSERT_TRUE(pool().Exec(kInsert, "IN-2"));
  static constexpr std::string_view kTouch =
      "UPDATE tx_orders SET order_no = CONCAT(order_no, 'x') WHERE "
      "order_no = ?";
  util::Result<Tx> first = pool().BeginTx();
  util::Result<Tx> second = pool().BeginTx();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->Exec(kTouch, "IN-1"));
  ASSERT_TRUE(second->Exec(kTouch, "IN-2"));
  util::Result<ExecResult> first_crossing;
  std::thread waiting([&] { first_crossing = first->Exec(kTouch, "IN-2"); });
  // Long enough for the first to wait on the second's row.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  util::Result<ExecResult> second_crossing = second->Exec(kTouch, "IN-1");
  waiting.join();
  ASSERT_NE(bool(first_crossing), bool(second_crossing));
  Tx& victim = first_crossing ? *second : *first;
  Tx& survivor = first_crossing ? *first : *second;

  util::Result<ExecResult> after = victim.Exec(kInsert, "AFTER");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code(), unsigned(ER_LOCK_DEADLOCK));
  util::Status committed = victim.Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().code(), unsigned(ER_LOCK_DEADLOCK));
  ASSERT_TRUE(survivor.Commit());
  util::Result<Row> row = pool().QueryRow(
      "SELECT COUNT(*) FROM tx_orders WHERE order_no = 'AFTER'");
  int64_t count = -1;
  ASSERT_TRUE(row && row->Scan(count));
  EXPECT_EQ(count, 0);
}

// A cluster node may end a transaction it aborted for another node's write
// and let the next statement succeed on its own, outside any transaction: a
// read then misses the transaction's own rows and a write commits alone.
// The server's ROLLBACK stands in for that end here. The transaction must
// answer a retryable deadlock instead, at once and for everything after.
TEST_F(TxTest, TransactionEndedByTheServerRunsNothingMore) {
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->Exec(kInsert, "IN-1"));
  util::Result<ExecResult> ended = tx->Exec("ROLLBACK");
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().code(), unsigned(ER_LOCK_DEADLOCK));
  util::Result<Row> own =
      tx->QueryRow("SELECT id FROM tx_orders WHERE order_no = ?", "IN-1");
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().code(), unsigned(ER_LOCK_DEADLOCK));
  EXPECT_FALSE(tx->Exec(kInsert, "AFTER"));
  util::Status committed = tx->Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().code(), unsigned(ER_LOCK_DEADLOCK));
  EXPECT_EQ(CountOrders(), 0);
}

}  // namespace
}  // namespace database
