// Parallel clients over HTTP: the guarded deduction under contention,
// opposite line orders, more writers than pool connections, and a mixed run
// after which the ledger explains every balance.
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "in_parallel.h"
#include "inventory_fixture.h"

namespace inventorytest {
namespace {

using identitytest::Body;

using testsupport::InParallel;

// Statuses (with the message of failures) and how often each came.
using Tally = std::map<std::string, int>;

// Builds the tally key: the bare status below 300, the status and message from 300 up, such as
// "201" or "400 " followed by the refusal text. When a tally comparison fails, the printed map
// then shows which refusals came and how many.
std::string Outcome(const HttpResponse& response) {
  std::string outcome = std::to_string(response.status);
  if (response.status >= 300) outcome += " " + MessageOf(response);
  return outcome;
}

TEST_F(InventoryTest, ParallelIssuesOfTheLastUnitsNeverOversell) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  Received(org, {{material, 40}});

  // Guards the tally alone. The request is sent before the lock is taken, so the clients really
  // overlap; locking around the request would run them one after another and test nothing.
  std::mutex mutex;
  Tally tally;
  InParallel(64, [&](int) {
    std::string outcome = Outcome(Outbound(org, {{material, 1}}));
    std::lock_guard lock(mutex);
    ++tally[outcome];
  });
  // Compares the whole map, so an unforeseen status or message shows up as an extra key and fails.
  // With 64 requests for one unit each against 40 on hand, 40 succeed and 24 are refused.
  EXPECT_EQ(tally,
            (Tally{{"201", 40}, {std::string("400 ") + kInsufficient, 24}}));
  EXPECT_EQ(OnHand(org, material), "0");
  // Refused issues must leave no trace: 40 ledger lines and 40 orders, not 64. A refusal that kept
  // its order or ledger line would raise one of these counts while the balance still read 0.
  EXPECT_EQ(Count("FROM stock_logs WHERE type = 'out' AND material_id = " +
                  std::to_string(material)),
            "40");
  EXPECT_EQ(Count("FROM outbound_orders WHERE organization_id = " +
                  std::to_string(org)),
            "40");
}

TEST_F(InventoryTest, ReceiptsWithOppositeLineOrdersAllSucceed) {
  int64_t org = NewStockOrganization();
  int64_t a = NewStockMaterial(org);
  int64_t b = NewStockMaterial(org);
  constexpr int kClients = 16, kRounds = 5;
  std::mutex mutex;
  Tally tally;
  // Odd clients send a before b, even clients b before a. If the balance rows were locked in the
  // order of the lines, two clients could each hold one row and wait for the other. A request lost
  // to such a deadlock would appear in the tally as something other than 201.
  InParallel(kClients, [&](int i) {
    for (int round = 0; round < kRounds; ++round) {
      Lines lines = i % 2 ? Lines{{a, 1}, {b, 1}} : Lines{{b, 1}, {a, 1}};
      std::string outcome = Outcome(Inbound(org, lines));
      std::lock_guard lock(mutex);
      ++tally[outcome];
    }
  });
  // 16 clients with 5 rounds make 80 receipts of one unit per material, so the tally and both
  // balances must all come to 80.
  EXPECT_EQ(tally, (Tally{{"201", kClients * kRounds}}));
  EXPECT_EQ(OnHand(org, a), std::to_string(kClients * kRounds));
  EXPECT_EQ(OnHand(org, b), std::to_string(kClients * kRounds));
}

// Each of these writes once read on the pool while holding a transaction's
// connection; with every connection held that way, none could go on.
TEST_F(InventoryTest, MoreParallelWritesThanPoolConnectionsAllFinish) {
  constexpr int kWriters = 60;
  int64_t org = NewStockOrganization();
  int64_t a = NewStockMaterial(org);
  int64_t b = NewStockMaterial(org);
  // Ample stock keeps shortage out of the picture: issues take at most 15 units of a and 30 of b,
  // so a refusal in the tally cannot be put down to missing goods.
  Received(org, {{a, 1000}, {b, 1000}});
  // Filled before the parallel part and only read during it, which is why the writers index these
  // without a lock. Each gets 60 / 4 = 15 ids.
  std::vector<int64_t> inbound, outbound;
  for (int i = 0; i < kWriters / 4; ++i) {
    inbound.push_back(Received(org, {{a, 2}}));
    outbound.push_back(Issued(org, {{b, 1}}));
  }

  std::mutex mutex;
  Tally tally;
  InParallel(kWriters, [&](int i) {
    HttpResponse r;
    // Gives every writer its own order. Writer 6 has k = 1 and case 2, so it changes inbound[1];
    // writer 59 has k = 14, the last index, and deletes outbound[14]. No order is touched by two
    // writers, so a 404 would be a real failure.
    const size_t k = i / 4;
    switch (i % 4) {
      case 0:
        r = Inbound(org, {{a, 1}, {b, 1}});
        break;
      case 1:
        // Names b before a, opposite to the receipts of case 0, so that lock order is exercised
        // here as well.
        r = Outbound(org, {{b, 1}, {a, 1}});
        break;
      case 2:
        r = Admin(org, "PUT", "/api/inbound/" + std::to_string(inbound[k]),
                  json::object{{"items", LineArray({{b, 3}})}});
        break;
      default:
        r = Admin(org, "DELETE",
                  "/api/outbound/" + std::to_string(outbound[k]));
    }
    std::string outcome = Outcome(r);
    std::lock_guard lock(mutex);
    // Creations and changes answer with different success codes, so these are folded into one key.
    // Failures keep their full text, to be readable when the comparison fails.
    ++tally[outcome[0] == '2' ? "2xx" : outcome];
  });
  EXPECT_EQ(tally, (Tally{{"2xx", kWriters}}));
}

// Which requests succeed depends on timing, so no final balance can be predicted. The test checks
// instead that balances, orders and ledger lines agree with one another once the clients are done.
TEST_F(InventoryTest, MixedParallelRunLeavesTheLedgerExplainingEveryBalance) {
  int64_t org = NewStockOrganization();
  std::vector<int64_t> materials;
  for (int i = 0; i < 3; ++i) materials.push_back(NewStockMaterial(org));
  Received(org, {{materials[0], 30}, {materials[1], 30}, {materials[2], 30}});

  std::mutex mutex;
  std::vector<int64_t> inbound, outbound;
  Tally unexpected;
  constexpr int kClients = 32, kSteps = 8;
  InParallel(kClients, [&](int i) {
    // One generator per client, seeded with its index: the threads share no generator state, and a
    // client starts from the same random sequence on every run. The interleaving, and with it the
    // ids found by take, still varies.
    std::mt19937 random(1000 + i);
    // Yields 0 to n - 1, both included, so n must be at least 1. That is why take tests for an
    // empty list first.
    auto pick = [&](int n) {
      return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    auto lines = [&]() {
      Lines result;
      // One to three lines of 1 to 4 units; the count is drawn once, when the loop starts. The
      // same material can be drawn twice, so orders with repeated materials are covered too.
      for (int n = 1 + pick(3); n > 0; --n) {
        result.emplace_back(materials[pick(3)], 1 + pick(4));
      }
      return result;
    };
    // Returns 0 when there is no order to pick. Ids are not removed on deletion, so a client may
    // pick an order that is already gone. The lock ends with the return, before the request is
    // sent.
    auto take = [&](std::vector<int64_t>& ids) -> int64_t {
      std::lock_guard lock(mutex);
      return ids.empty() ? 0 : ids[pick(static_cast<int>(ids.size()))];
    };
    for (int step = 0; step < kSteps; ++step) {
      HttpResponse r;
      int action = pick(6);
      int64_t id = 0;
      // With an empty list take gives 0, the branch is not entered and the remaining tests fail on
      // the action number. The step then ends in the continue, without a request.
      if (action == 0) {
        r = Inbound(org, lines());
      } else if (action == 1) {
        r = Outbound(org, lines());
      } else if (action == 2 && (id = take(inbound))) {
        r = Admin(org, "PUT", "/api/inbound/" + std::to_string(id),
                  json::object{{"items", LineArray(lines())}});
      } else if (action == 3 && (id = take(outbound))) {
        r = Admin(org, "PUT", "/api/outbound/" + std::to_string(id),
                  json::object{{"items", LineArray(lines())}});
      } else if (action == 4 && (id = take(inbound))) {
        r = Admin(org, "DELETE", "/api/inbound/" + std::to_string(id));
      } else if (action == 5 && (id = take(outbound))) {
        r = Admin(org, "DELETE", "/api/outbound/" + std::to_string(id));
      } else {
        continue;
      }
      std::string outcome = Outcome(r);
      std::lock_guard lock(mutex);
      // Created orders are shared so that other clients can change or delete them. Two kinds of
      // refusal are expected: too little stock, and an order another client has deleted meanwhile.
      // Whatever else comes, a deadlock or a server error for example, is collected.
      if (r.status == 201) {
        (action == 0 ? inbound : outbound)
            .push_back(Body(r)["data"].at("id").as_int64());
      } else if (r.status != 200 &&
                 outcome != std::string("400 ") + kInsufficient &&
                 outcome != "404 Inbound order not found" &&
                 outcome != "404 Outbound order not found") {
        ++unexpected[outcome];
      }
    }
  });
  EXPECT_EQ(unexpected, Tally{});

  const std::string o = std::to_string(org);
  // Counts balances that differ from receipts minus issues in the ledger: lines of in 30, in 4 and
  // out 3 require 31 on hand. COALESCE lets a balance without ledger lines be compared with 0
  // instead of NULL, which would hide the row.
  EXPECT_EQ(Count("FROM inventory_balances b WHERE b.organization_id = " + o +
                  " AND b.on_hand <> (SELECT COALESCE(SUM(IF(l.type = 'in', "
                  "l.quantity, -l.quantity)), 0) FROM stock_logs l WHERE "
                  "l.organization_id = b.organization_id AND l.material_id = "
                  "b.material_id)"),
            "0");
  for (const std::string kind : {"inbound", "outbound"}) {
    // Lines and ledger lines of every order, as sorted multisets.
    EXPECT_EQ(
        Count("FROM (SELECT o.id, GROUP_CONCAT(CONCAT(i.material_id, ':', "
              "i.quantity) ORDER BY i.material_id, i.quantity) AS g FROM " +
              kind + "_orders o JOIN " + kind + "_items i ON i." + kind +
              "_order_id = o.id WHERE o.organization_id = " + o +
              " GROUP BY o.id) ordered LEFT JOIN (SELECT related_order_id AS "
              "id, GROUP_CONCAT(CONCAT(material_id, ':', quantity) ORDER BY "
              "material_id, quantity) AS g FROM stock_logs WHERE "
              "related_order_type = '" +
              kind + "' AND organization_id = " + o +
              " GROUP BY related_order_id) logged ON logged.id = "
              "ordered.id WHERE NOT (ordered.g <=> logged.g)"),
        "0")
        << kind;
    // The comparison above starts from the orders and so misses ledger lines whose order is gone.
    // This one starts from the ledger: deleting an order must have removed its lines too.
    EXPECT_EQ(Count("FROM stock_logs l WHERE l.organization_id = " + o +
                    " AND l.related_order_type = '" + kind +
                    "' AND NOT EXISTS (SELECT 1 FROM " + kind +
                    "_orders x WHERE x.id = l.related_order_id)"),
              "0")
        << kind;
  }
}

}  // namespace
}  // namespace inventorytest
