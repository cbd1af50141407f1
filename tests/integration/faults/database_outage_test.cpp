// The database stopped and started again under a running server and a
// steady load of orders: the server keeps answering, says why it cannot
// serve, serves again soon after the database is back, and leaves no order
// half written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "http_client.h"
#include "identity_fixture.h"
#include "order_load.h"
#include "private_mariadb.h"
#include "server_process.h"
#include "test_database.h"

namespace faulttest {
namespace {

using namespace std::chrono_literals;
using testsupport::Request;

std::string Milliseconds(Clock::duration duration) {
  return std::to_string(
             std::chrono::duration_cast<std::chrono::milliseconds>(duration)
                 .count()) +
         " ms";
}

TEST(DatabaseOutageTest,
     ServerSheds503WhileTheDatabaseIsAwayAndServesOnItsReturn) {
  if (!testsupport::TestDatabase::Available()) {
    GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }
  testsupport::PrivateMariaDB mariadb;
  ASSERT_TRUE(mariadb.Start());
  testsupport::TestDatabase db("outage", true, mariadb.server());
  Stockroom room = NewStockroom(db, "OUTAGE", 3, 1000000);
  testsupport::ServerProcess server(identitytest::ServerSettingsFor(db));
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string token =
      identitytest::Login(server.port(), "admin", identitytest::kAdminPassword);

  OrderLoad load(room, token, server.port(), 4);
  ASSERT_TRUE(load.WaitForCreated(20, 30s));

  ASSERT_TRUE(mariadb.Stop());
  Clock::time_point away = Clock::now();
  // Signing in then is no wrong password, and no failure for the throttle
  // (five failures lock a client out).
  boost::json::object login{{"username", "admin"},
                            {"password", identitytest::kAdminPassword}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(identitytest::IsFailure(
        Request(server.port(), "POST", "/api/auth/login",
                {{"Content-Type", "application/json"}},
                boost::json::serialize(login)),
        503, kBusy));
  }
  // Long enough for every client to meet the missing database a few times.
  std::this_thread::sleep_until(away + 1500ms);
  EXPECT_EQ(Request(server.port(), "GET", "/api/health").status, 200);
  testsupport::HttpResponse ready = Request(server.port(), "GET", "/api/ready");
  EXPECT_EQ(ready.status, 503);
  EXPECT_NE(ready.body.find("database: cannot connect"), std::string::npos)
      << ready.body;
  Clock::time_point restarting = Clock::now();
  ASSERT_TRUE(mariadb.Start());
  Clock::time_point back = Clock::now();
  db.Reconnect();

  std::optional<Answer> first = load.FirstCreatedSince(back, 30s);
  ASSERT_TRUE(first) << "no order created after the database came back";
  std::printf("database away %s; first order %s after its return\n",
              Milliseconds(restarting - away).c_str(),
              Milliseconds(first->answered - back).c_str());
  EXPECT_LE(first->answered - back, 5s);
  ASSERT_TRUE(load.WaitForCreated(load.created().size() + 20, 30s));
  load.Stop();

  // While the database was away every request was shed with the clear 503;
  // a request cut by the stop itself may carry its handler's 500 text.
  std::vector<Answer> during, around;
  for (const Answer& answer : load.answers()) {
    bool inside = answer.sent >= away && answer.answered <= restarting;
    (inside ? during : around).push_back(answer);
  }
  for (const auto& [outcome, count] : Tally(load.answers())) {
    std::printf("%6d  %s\n", count, outcome.c_str());
  }
  auto shed = std::string("503 ") + kBusy;
  EXPECT_FALSE(during.empty());
  for (const auto& [outcome, count] : Tally(during)) {
    EXPECT_EQ(outcome, shed) << count << " times while the database was away";
  }
  for (const auto& [outcome, count] : Tally(around)) {
    bool expected = outcome == "201" || outcome == shed ||
                    (outcome.starts_with("500 ") &&
                     outcome.find("<not an envelope") == std::string::npos);
    EXPECT_TRUE(expected) << outcome << " (" << count << " times)\n"
                          << server.Stderr();
  }
  EXPECT_NE(server.Stderr().find("database: cannot connect"), std::string::npos)
      << server.Stderr();

  EXPECT_EQ(LedgerFaults(db, room), std::vector<std::string>{});
  EXPECT_EQ(MissingOrders(db, room, load.created()),
            std::vector<std::string>{});
  EXPECT_EQ(Request(server.port(), "GET", "/api/ready").status, 200);
  EXPECT_NE(
      identitytest::Login(server.port(), "admin", identitytest::kAdminPassword),
      "");
}

}  // namespace
}  // namespace faulttest
