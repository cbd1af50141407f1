/*
 * Tests how the pool lends, reuses and retires connections, using the server's CONNECTION_ID() to
 * tell them apart and Stats() to count them. A Tx or a ConnectionScope keeps a connection for its
 * lifetime, whereas a plain pool statement borrows one just for its own run. KillTest ends
 * connections from the server side to see what the pool replaces and what it must report as lost.
 * The threaded tests give each query its own number, so an answer that reaches the wrong thread is
 * noticed.
 */
#include "database/pool.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "database/connection_scope.h"
#include "database_fixture.h"

namespace database {
namespace {

using namespace std::chrono_literals;
using testing::DatabaseTest;
using testing::kDefaultParams;

// Works on a pool or a transaction alike. Failure yields -1, which no connection has as its id, so
// callers can check for a value above 0.
int64_t ConnectionId(Executor& executor) {
  util::Result<Row> row = executor.QueryRow("SELECT CONNECTION_ID()");
  int64_t id = -1;
  if (!row) {
    ADD_FAILURE() << row.error().text();
    return id;
  }
  EXPECT_TRUE(row->Scan(id));
  return id;
}

using PoolTest = DatabaseTest;

TEST_F(PoolTest, RequestBeyondTheLimitWaitsForAConnection) {
  // Each open transaction keeps a connection to itself, so 25 of them use up the pool's default
  // limit.
  std::vector<Tx> held;
  for (int i = 0; i < 25; ++i) {
    util::Result<Tx> tx = pool().BeginTx();
    ASSERT_TRUE(tx) << tx.error().text();
    held.push_back(std::move(*tx));
  }
  EXPECT_EQ(pool().Stats().open, 25);

  std::atomic<bool> done = false;
  // launch::async forces a separate thread. A deferred call would run only inside get(), and
  // wait_for below would never report ready.
  std::future<int64_t> waiter = std::async(std::launch::async, [&] {
    int64_t id = ConnectionId(pool());
    done = true;
    return id;
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(done) << "the 26th request got a connection";
  EXPECT_EQ(pool().Stats().open, 25);

  // Destroying one transaction hands its connection back and wakes the waiter. The waiter reuses
  // it, so the open count stays at 25.
  held.pop_back();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_GT(waiter.get(), 0);
  EXPECT_GE(pool().Stats().wait_count, 1);
  EXPECT_EQ(pool().Stats().open, 25);
}

TEST_F(PoolTest, KeepsAtMostFiveIdleConnections) {
  {
    std::vector<Tx> held;
    for (int i = 0; i < 10; ++i) {
      util::Result<Tx> tx = pool().BeginTx();
      ASSERT_TRUE(tx);
      held.push_back(std::move(*tx));
    }
    EXPECT_EQ(pool().Stats().in_use, 10);
  }
  // All ten connections came back when the block ended: five were kept idle and the other five
  // closed.
  PoolStats stats = pool().Stats();
  EXPECT_EQ(stats.idle, 5);
  EXPECT_EQ(stats.open, 5);
  EXPECT_EQ(stats.in_use, 0);
}

TEST_F(PoolTest, ConnectionsAreRetiredAfterTheirLifetime) {
  Pool reused = OpenPool(kDefaultParams);
  EXPECT_EQ(ConnectionId(reused), ConnectionId(reused));

  Pool short_lived = OpenPool(kDefaultParams, PoolLimits{.max_lifetime = 1s});
  int64_t first = ConnectionId(short_lived);
  std::this_thread::sleep_for(1100ms);
  EXPECT_NE(ConnectionId(short_lived), first);
  // The expired connection was closed, not left open beside its successor.
  EXPECT_EQ(short_lived.Stats().open, 1);
}

TEST_F(PoolTest, StatementsInAScopeShareOneConnectionUntilItEnds) {
  Pool other = OpenPool(kDefaultParams);
  {
    ConnectionScope scope(pool());
    int64_t first = ConnectionId(pool());
    EXPECT_EQ(ConnectionId(pool()), first);
    // An SQL error leaves the connection itself usable, so the scope must hold on to it.
    EXPECT_FALSE(pool().Query("SELECT no_such_column"));
    EXPECT_EQ(ConnectionId(pool()), first) << "a failed statement dropped it";
    EXPECT_EQ(pool().Stats().in_use, 1);
    // The scope is for one pool; another pool's statements are unaffected.
    EXPECT_GT(ConnectionId(other), 0);
    EXPECT_EQ(other.Stats().in_use, 0);
  }
  PoolStats stats = pool().Stats();
  EXPECT_EQ(stats.in_use, 0);
  EXPECT_EQ(stats.idle, 1);
}

TEST_F(PoolTest, TransactionInAScopeStartsOnItsConnection) {
  // The server keeps tables between tests, so replacing the table guarantees that the counts start
  // from zero.
  ASSERT_TRUE(
      pool().Exec("CREATE OR REPLACE TABLE scope_rows (id INT "
                  "PRIMARY KEY) ENGINE=InnoDB"));
  auto count_rows = [&] {
    util::Result<Row> row = pool().QueryRow("SELECT COUNT(*) FROM scope_rows");
    int64_t count = -1;
    EXPECT_TRUE(row && row->Scan(count));
    return count;
  };
  {
    ConnectionScope scope(pool());
    int64_t held = ConnectionId(pool());
    util::Result<Tx> tx = pool().BeginTx();
    ASSERT_TRUE(tx) << tx.error().text();
    EXPECT_EQ(ConnectionId(*tx), held);
    ASSERT_TRUE(tx->Exec("INSERT INTO scope_rows VALUES (1)"));
    // Outside the transaction, as without a scope.
    EXPECT_EQ(count_rows(), 0) << "a pool statement ran inside the transaction";
    // The transaction now occupies the scope's connection, so pool statements have to go to a
    // second one. That is also why the uncommitted row was not counted above.
    EXPECT_NE(ConnectionId(pool()), held);
    ASSERT_TRUE(tx->Commit());
    EXPECT_EQ(count_rows(), 1);
  }
  EXPECT_EQ(pool().Stats().in_use, 0);
}

TEST_F(PoolTest, ScopesOnConcurrentThreadsNeverShareAConnection) {
  constexpr int kThreads = 8;
  constexpr int kScopes = 20;
  std::mutex mutex;
  std::set<int64_t> in_use;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int s = 0; s < kScopes; ++s) {
        ConnectionScope scope(pool());
        int64_t id = ConnectionId(pool());
        // The insert fails if another thread's open scope already holds this id. The lock lasts
        // for the whole if statement.
        if (std::lock_guard lock(mutex); !in_use.insert(id).second) ++failures;
        for (int q = 0; q < 3; ++q) {
          // The number is unique per query: thread 3, scope 12, query 2 gives 3000 + 120 + 2 =
          // 3122, and the last two parts reach at most 192, well below 1000.
          int64_t want = int64_t{t} * 1000 + s * 10 + q;
          util::Result<Row> row =
              pool().QueryRow("SELECT CONNECTION_ID(), ?", want);
          int64_t got_id = -1;
          int64_t got = -1;
          if (!row || !row->Scan(got_id, got) || got_id != id || got != want) {
            ++failures;
          }
        }
        // The id is removed while the scope still holds the connection. Erasing it after the scope
        // ended would let another thread borrow the connection first and count a false failure.
        std::lock_guard lock(mutex);
        in_use.erase(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(pool().Stats().in_use, 0);
}

class KillTest : public DatabaseTest {
 protected:
  // Ends the server side of the given connections and waits until they are
  // gone, as a server restart would.
  void Kill(const std::set<int64_t>& ids) {
    // KILL runs from a separate pool, so it neither uses a doomed connection nor changes the
    // counts of the pool under test. The ids must not be empty, as "IN ()" is a syntax error.
    Pool killer = OpenPool(kDefaultParams);
    for (int64_t id : ids) {
      ASSERT_TRUE(killer.Exec(fmt::format("KILL CONNECTION {}", id)));
    }
    // KILL returns before the connection is really gone, so the process list is polled up to 100
    // times at 20 ms, about 2 seconds.
    for (int i = 0; i < 100; ++i) {
      util::Result<Rows> alive = killer.Query(
          fmt::format("SELECT ID FROM information_schema.PROCESSLIST WHERE "
                      "ID IN ({})",
                      fmt::join(ids, ", ")));
      ASSERT_TRUE(alive);
      if (alive->empty()) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "killed connections did not go away";
  }
};

TEST_F(KillTest, PoolRecoversWhenIdleConnectionsWereKilled) {
  std::set<int64_t> ids;
  {
    // Holding five transactions at once forces five different connections, and five is also what
    // the pool keeps idle, so all of them survive the block.
    std::vector<Tx> held;
    for (int i = 0; i < 5; ++i) {
      util::Result<Tx> tx = pool().BeginTx();
      ASSERT_TRUE(tx);
      // Leaves this statement prepared on every pooled connection.
      ids.insert(ConnectionId(*tx));
      held.push_back(std::move(*tx));
    }
  }
  ASSERT_EQ(pool().Stats().idle, 5);
  Kill(ids);

  int64_t fresh = ConnectionId(pool());
  EXPECT_GT(fresh, 0);
  EXPECT_FALSE(ids.contains(fresh));
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx) << tx.error().text();
  EXPECT_TRUE(tx->Commit());
  // Fewer than the five original connections remain open, so dead ones were dropped instead of
  // being counted on.
  EXPECT_LE(pool().Stats().open, 2);
}

TEST_F(KillTest, ScopeReplacesItsConnectionWhenItIsLost) {
  ConnectionScope scope(pool());
  int64_t lost = ConnectionId(pool());
  Kill({lost});
  // Not yet prepared on the lost connection: nothing ran there, so it is
  // retried on another.
  util::Result<Rows> retried = pool().Query("SELECT 1");
  EXPECT_TRUE(retried) << retried.error().text();
  int64_t replacement = ConnectionId(pool());
  EXPECT_GT(replacement, 0);
  EXPECT_NE(replacement, lost);
  // The scope adopts the replacement and stays with it.
  EXPECT_EQ(ConnectionId(pool()), replacement);
  EXPECT_EQ(pool().Stats().open, 1);
}

TEST_F(KillTest, ConnectionKilledInsideTransactionIsDiscarded) {
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx);
  int64_t id = ConnectionId(*tx);
  Kill({id});
  // Unlike a plain pool statement, this one cannot move to another connection, because the
  // transaction's earlier work died with the old one.
  util::Result<Rows> lost = tx->Query("SELECT 1");
  ASSERT_FALSE(lost);
  EXPECT_NE(lost.error().code(), 0u) << lost.error().text();
  EXPECT_FALSE(tx->Commit());
  EXPECT_EQ(pool().Stats().open, 0);
  EXPECT_NE(ConnectionId(pool()), id);
}

TEST_F(PoolTest, ReadTimeoutBreaksOffAndDropsTheConnection) {
  Pool impatient = OpenPool("parseTime=true&readTimeout=1s");
  auto started = std::chrono::steady_clock::now();
  util::Result<Rows> slow = impatient.Query("SELECT SLEEP(4)");
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(slow);
  // The query would take 4 seconds, so ending before 3.5 shows that the 1 second timeout cut it
  // off.
  EXPECT_LT(elapsed, 3500ms);
  // The late reply may still arrive on that connection and would be read as the answer to the next
  // statement, so it cannot be reused.
  EXPECT_EQ(impatient.Stats().open, 0);
}

TEST_F(PoolTest, ConcurrentWorkersNeverShareAConnection) {
  // More workers than the 25 connections allowed, so some requests have to wait while others run.
  constexpr int kWorkers = 32;
  constexpr int kQueries = 40;
  std::atomic<int> failures = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int q = 0; q < kQueries; ++q) {
        int64_t want = int64_t{w} * 1000 + q;
        // The short sleep keeps each connection busy long enough for requests to overlap.
        util::Result<Row> row = pool().QueryRow("SELECT ?, SLEEP(0.001)", want);
        int64_t got = -1;
        int64_t slept = -1;
        if (!row || !row->Scan(got, slept) || got != want) ++failures;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures, 0);
  PoolStats stats = pool().Stats();
  EXPECT_LE(stats.open, 25);
  EXPECT_LE(stats.idle, 5);
}

}  // namespace
}  // namespace database
