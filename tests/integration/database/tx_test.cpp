#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace database
