// The server killed outright while clients write orders, then started
// again on the same database: every order is whole or absent, and the
// ledger explains every balance.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "http_client.h"
#include "identity_fixture.h"
#include "order_load.h"
#include "server_process.h"
#include "test_database.h"

namespace faulttest {
namespace {

using namespace std::chrono_literals;

TEST(ServerKillTest, OrdersAreWholeOrAbsentAfterSigkillUnderLoad) {
  if (!testsupport::TestDatabase::Available()) {
    GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }
  testsupport::TestDatabase db("kill");
  Stockroom room = NewStockroom(db, "KILL", 3, 1000000);
  auto server = std::make_unique<testsupport::ServerProcess>(
      identitytest::ServerSettingsFor(db));
  ASSERT_TRUE(server->WaitReady()) << server->Stderr();
  OrderLoad load(room,
                 identitytest::Login(server->port(), "admin",
                                     identitytest::kAdminPassword),
                 server->port(), 4);

  // Each kill lands among orders in flight; a few rounds make a cut
  // transaction all but certain.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(load.WaitForCreated(load.created().size() + 30, 30s));
    server->Kill();
    server = std::make_unique<testsupport::ServerProcess>(
        identitytest::ServerSettingsFor(db));
    ASSERT_TRUE(server->WaitReady()) << server->Stderr();
    load.Aim(server->port());
  }
  ASSERT_TRUE(load.WaitForCreated(load.created().size() + 30, 30s));
  load.Stop();

  for (const auto& [outcome, count] : Tally(load.answers())) {
    std::printf("%6d  %s\n", count, outcome.c_str());
    EXPECT_TRUE(outcome == "201" || outcome.starts_with("no answer"))
        << outcome << " (" << count << " times)";
  }
  EXPECT_EQ(LedgerFaults(db, room), std::vector<std::string>{});
  EXPECT_EQ(MissingOrders(db, room, load.created()),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace faulttest
