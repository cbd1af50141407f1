// Stock moved through several instances on several Galera nodes: the
// guarded deduction holds across nodes (their conflicts surface at commit
// and are run again), and a node that goes away under writes leaves no half
// order behind and catches up when it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cluster_fixture.h"
#include "http_client.h"
#include "identity_fixture.h"
#include "order_load.h"

namespace clustertest {
namespace {

using namespace std::chrono_literals;
using faulttest::Clock;
using testsupport::TestDatabase;

// Puts orders through several server instances at once and then compares what each Galera node
// holds. The first test races more issues than there is stock; the second stops a node under
// constant load and brings it back. Both end by reading every node separately, since a fault in
// replication would show on one node only. Balances condenses an organization's stock into one
// comparable string ordered by material, such as "7:0.000000", and gives an empty string when
// there are no rows.
std::string Balances(TestDatabase& db, int64_t organization) {
  return db
      .Scalar(
          "SELECT GROUP_CONCAT(material_id, ':', on_hand ORDER BY "
          "material_id) FROM inventory_balances WHERE organization_id = " +
          std::to_string(organization))
      .value_or("");
}

// Transactions of this node ended by another node's commit, so far.
long long Conflicts(TestDatabase& db) {
  // These counters belong to the whole node and only add up, so a caller needs a reading before
  // and one after to learn what its own load caused.
  long long total = 0;
  for (const auto& row :
       db.Rows("SHOW GLOBAL STATUS WHERE variable_name IN "
               "('wsrep_local_cert_failures', 'wsrep_local_bf_aborts')")) {
    total += std::stoll(row[1].value_or("0"));
  }
  return total;
}

bool WaitReady(int port, std::chrono::seconds timeout) {
  auto deadline = Clock::now() + timeout;
  // The deadline is checked between requests only, so a slow last request can overrun the timeout.
  while (Clock::now() < deadline) {
    if (testsupport::Request(port, "GET", "/api/ready").status == 200) {
      return true;
    }
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

class StockAcrossNodesTest : public ClusterTest {};

TEST_F(StockAcrossNodesTest, ParallelIssuesOverThreeNodesSellExactlyTheStock) {
  // 64 issues of one piece each against 40 in stock: 40 must succeed and 24 must be refused.
  constexpr int kOnHand = 40;
  constexpr int kIssues = 64;
  auto db = NodeDatabase(1);
  faulttest::Stockroom room =
      faulttest::NewStockroom(*db, "OVERSELL", 1, kOnHand);
  const std::string token = AdminToken();
  long long conflicts_before = 0;
  for (int node = 1; node <= Cluster()->nodes(); ++node) {
    conflicts_before += Conflicts(*NodeDatabase(node));
  }

  const std::string body = boost::json::serialize(boost::json::object{
      {"receiver", "车间"},
      {"items", boost::json::array{boost::json::object{
                    {"material_id", room.materials[0]}, {"quantity", 1}}}}});
  testsupport::HeaderList headers = identitytest::Bearer(token);
  headers.emplace_back("X-Organization-ID", std::to_string(room.organization));
  headers.emplace_back("Content-Type", "application/json");
  // Sized before the threads start. Each thread writes only its own element, so no lock is needed,
  // and the results are read after the joins.
  std::vector<std::string> outcomes(kIssues);
  std::atomic<bool> go{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kIssues; ++i) {
    // The index is captured by value because the loop variable moves on. Instances count from 1,
    // so with three of them issues 0, 1, 2, 3 go to 1, 2, 3, 1.
    clients.emplace_back([&, i] {
      int port = Cluster()->instance_port(1 + i % Cluster()->instances());
      while (!go) std::this_thread::yield();
      testsupport::HttpResponse response =
          testsupport::Request(port, "POST", "/api/outbound", headers, body);
      outcomes[size_t(i)] = std::to_string(response.status);
      if (response.status != 201) {
        outcomes[size_t(i)] +=
            " " +
            std::string(identitytest::Body(response).at("message").as_string());
      }
    });
  }
  // The threads spin until this is set, so the requests overlap instead of trickling out as
  // threads are created.
  go = true;
  for (std::thread& client : clients) client.join();

  std::map<std::string, int> tally;
  for (const std::string& outcome : outcomes) ++tally[outcome];
  // The whole tally is compared, so any other outcome, such as a conflict reaching the client as
  // an error, fails too. The refusal text means "insufficient stock".
  EXPECT_EQ(tally, (std::map<std::string, int>{
                       {"201", kOnHand}, {"400 库存不足", kIssues - kOnHand}}));
  // Starting from the negated first reading leaves the difference once the final ones are added: 5
  // before and 12 after give 7.
  long long conflicts = -conflicts_before;
  for (int node = 1; node <= Cluster()->nodes(); ++node) {
    auto replica = NodeDatabase(node);
    EXPECT_EQ(Balances(*replica, room.organization),
              std::to_string(room.materials[0]) + ":0.000000")
        << "node " << node;
    EXPECT_EQ(faulttest::LedgerFaults(*replica, room),
              std::vector<std::string>{})
        << "node " << node;
    conflicts += Conflicts(*replica);
  }
  // Printed and not asserted, since how many conflicts occur depends on timing.
  std::printf(
      "transactions ended by another node's commit and run again: %lld\n",
      conflicts);
}

TEST_F(StockAcrossNodesTest,
       NodeStoppedUnderWritesLeavesNoHalfOrderAndCatchesUp) {
  auto db = NodeDatabase(1);
  // Stock far beyond what the load can use up, so no order is refused for lack of it.
  faulttest::Stockroom room =
      faulttest::NewStockroom(*db, "FAILOVER", 3, 1000000);
  const int lost = Cluster()->instances();
  const int lost_node = Cluster()->node_of_instance(lost);
  faulttest::OrderLoad load(room, AdminToken(), Cluster()->balancer_port(), 6);
  // Orders must already be flowing, or the node would not be stopped under writes.
  ASSERT_TRUE(load.WaitForCreated(30, 60s));

  ASSERT_TRUE(Cluster()->StopNode(lost_node)) << Cluster()->output();
  Clock::time_point stopped = Clock::now();
  // Counted after the stop, so the next 30 orders come from the instances that remain. Errors are
  // still tolerated during this stretch.
  size_t before = load.created().size();
  ASSERT_TRUE(load.WaitForCreated(before + 30, 60s))
      << "the other instances stopped serving";
  // The balancer's health check takes the instance out within seconds;
  // from then on every order goes through.
  std::this_thread::sleep_until(stopped + 8s);
  Clock::time_point settled = Clock::now();
  ASSERT_TRUE(load.WaitForCreated(load.created().size() + 30, 60s));
  std::vector<faulttest::Answer> after;
  for (const faulttest::Answer& answer : load.answers()) {
    // Chosen by the time of sending: an order sent before the settling point but answered after it
    // may still have failed and is left out.
    if (answer.sent >= settled) after.push_back(answer);
  }
  EXPECT_EQ(faulttest::Tally(after),
            (std::map<std::string, int>{{"201", int(after.size())}}));

  ASSERT_TRUE(Cluster()->StartNode(lost_node)) << Cluster()->output();
  // The instance must report ready before the next 30 orders, so that they run with the full
  // cluster back.
  ASSERT_TRUE(WaitReady(Cluster()->instance_port(lost), 60s));
  ASSERT_TRUE(load.WaitForCreated(load.created().size() + 30, 60s));
  // The load has to stop before the nodes are compared, otherwise balances would change between
  // one node's reading and the next.
  load.Stop();
  std::printf("answers while node %d was away and back: ", lost_node);
  for (const auto& [outcome, count] : faulttest::Tally(load.answers())) {
    std::printf("%s × %d; ", outcome.c_str(), count);
  }
  std::printf("\n");

  // Node 1 serves as the reference that each node must match.
  const std::string expected = Balances(*db, room.organization);
  for (int node = 1; node <= Cluster()->nodes(); ++node) {
    auto replica = NodeDatabase(node);
    EXPECT_EQ(faulttest::LedgerFaults(*replica, room),
              std::vector<std::string>{})
        << "node " << node;
    // Each order that a client was told had been created must exist on each node, including the
    // one that was away.
    EXPECT_EQ(faulttest::MissingOrders(*replica, room, load.created()),
              std::vector<std::string>{})
        << "node " << node;
    EXPECT_EQ(Balances(*replica, room.organization), expected)
        << "node " << node;
  }
}

}  // namespace
}  // namespace clustertest
