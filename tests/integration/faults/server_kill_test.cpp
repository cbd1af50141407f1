// The server killed outright while clients write orders, then started
// again on the same database: every order is whole or absent, the ledger
// explains every balance, and every stored order was announced once to the
// clients of another instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_client.h"
#include "identity_fixture.h"
#include "order_load.h"
#include "server_process.h"
#include "test_database.h"
#include "ws_fixture.h"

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
  // An instance that is never killed, and a client of the organization on it.
  testsupport::ServerProcess watcher(identitytest::ServerSettingsFor(db));
  ASSERT_TRUE(watcher.WaitReady()) << watcher.Stderr();
  std::unique_ptr<wstest::WsClient> client =
      wstest::Open(watcher.port(),
                   identitytest::Login(watcher.port(), "admin",
                                       identitytest::kAdminPassword),
                   room.organization);
  ASSERT_TRUE(client);
  client->StartReading();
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

  // A kill between an order's commit and its announcement would lose it.
  std::vector<std::string> stored = StoredOrders(db, room);
  std::vector<std::string> announced;
  while (announced.size() < stored.size()) {
    std::optional<wstest::Frame> frame = client->Next();
    if (!frame || frame->kind != wstest::Frame::Kind::kText) break;
    boost::json::object event = boost::json::parse(frame->text).as_object();
    announced.push_back(boost::json::value_to<std::string>(event.at("action")) +
                        ":" + std::to_string(event.at("order_id").as_int64()));
  }
  EXPECT_FALSE(client->Next(std::chrono::milliseconds(300)));
  std::ranges::sort(stored);
  std::ranges::sort(announced);
  EXPECT_EQ(announced, stored);
}

}  // namespace
}  // namespace faulttest
