// The dashboard's stock per major category, kept by the writers of balances,
// against the balances summed anew after every kind of write.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "in_parallel.h"
#include "inventory_fixture.h"

namespace inventorytest {
namespace {

using testsupport::InParallel;

// Checks totals that are kept up to date against totals computed afresh: Shown() asks the
// dashboard and Counted() sums the balances. Both give text in the same form and order, so a plain
// comparison finds a wrong total, a missing category or a wrong order.
class CategoryStockTest : public InventoryTest {
 protected:
  // "category:total" per major category as the dashboard gives them.
  static std::vector<std::string> Shown(int64_t organization) {
    json::value dashboard =
        Data(Admin(organization, "GET", "/api/dashboard"), 200);
    std::vector<std::string> shown;
    for (const json::value& c : dashboard.at("stock_by_category").as_array()) {
      // Serializing the id turns a missing category into the word null, which is what Counted()
      // writes for it too.
      shown.push_back(json::serialize(c.at("category_id")) + ":" +
                      std::string(c.at("total_on_hand").as_string()));
    }
    return shown;
  }
  // The same summed from the balances, largest first.
  static std::vector<std::string> Counted(int64_t organization) {
    // A subcategory counts under its parent, and the left joins keep materials without a category.
    // Zeros are trimmed before the point, so 12.500000 becomes 12.5 and 10.000000 becomes 10. This
    // relies on the sum having decimals, as a bare 100 would shrink to 1.
    return Listed(
        "SELECT GROUP_CONCAT(CONCAT(IFNULL(mc.id, 'null'), ':', "
        "TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM total))) ORDER BY "
        "total DESC, mc.code SEPARATOR ',') FROM (SELECT "
        "COALESCE(c.parent_id, c.id) AS major, SUM(ib.on_hand) AS total FROM "
        "inventory_balances ib JOIN materials m ON m.id = ib.material_id AND "
        "m.organization_id = ib.organization_id LEFT JOIN material_categories "
        "c ON c.id = m.category_id WHERE ib.organization_id = " +
        std::to_string(organization) +
        " AND m.status <> 'obsolete' GROUP BY major) per_major LEFT JOIN "
        "material_categories mc ON mc.id = per_major.major");
  }
  static int64_t MaterialIn(int64_t organization, int64_t category) {
    return Created(organization, MaterialBody(category, Unique("M"), "螺母"))
        .at("id")
        .as_int64();
  }
  // An empty status is left out of the request, so the update names only the category. A failed
  // assertion here ends this helper, not the test that called it.
  static void Put(int64_t organization, int64_t material, int64_t category,
                  const std::string& status) {
    json::object body{{"category_id", category}};
    if (!status.empty()) body["status"] = status;
    ASSERT_EQ(Admin(organization, "PUT", MaterialPath(material), body).status,
              200);
  }
};

TEST_F(CategoryStockTest, FollowsEveryWriteOfBalances) {
  const int64_t org = NewStockOrganization();
  const Categories steel = NewCategories(org);
  const Categories tools = NewCategories(org);
  const int64_t bolt = MaterialIn(org, steel.sub);
  const int64_t nut = MaterialIn(org, steel.sub);
  const int64_t saw = MaterialIn(org, tools.sub);
  int64_t receipt = 0;

  // The steps build on the stock left by the ones before them, so their order matters. After the
  // receipts the steel category holds 14 and tools 7, and the issue lowers steel to 11.
  struct Step {
    const char* what;
    std::function<void()> run;
  } steps[] = {
      {"receipts",
       [&] {
         Received(org, {{bolt, 10}, {nut, 4}});
         Received(org, {{saw, 2}});
         // Keeps the id of the last receipt, which a later step deletes. That takes the saw from 7
         // back to 2.
         receipt = Received(org, {{saw, 5}});
       }},
      {"an issue",
       [&] {
         Issued(org, {{bolt, 3}});
       }},
      {"a receipt deleted",
       [&] {
         ASSERT_EQ(
             Admin(org, "DELETE", "/api/inbound/" + std::to_string(receipt))
                 .status,
             200);
       }},
      {"a material moved to another category",
       [&] {
         // Raises the nut from 4 to 10 first, so the move has to carry 10 from steel to tools,
         // leaving 7 and 12.
         Received(org, {{nut, 6}});
         Put(org, nut, tools.sub, "");
       }},
      {"a material emptied and made obsolete",
       [&] {
         // Exactly what the deleted receipt left of the saw, so its stock is 0 when it becomes
         // obsolete.
         Issued(org, {{saw, 2}});
         ASSERT_EQ(Admin(org, "POST", MaterialPath(saw, "/obsolete")).status,
                   200);
       }},
      {"an obsolete material restored",
       [&] {
         ASSERT_EQ(Admin(org, "POST", MaterialPath(saw, "/restore")).status,
                   200);
       }},
      // An update may write the status whatever the stock.
      {"a stocked material made obsolete by an update",
       [&] { Put(org, nut, tools.sub, "obsolete"); }},
      {"and back, in its old category",
       [&] { Put(org, nut, steel.sub, "active"); }},
      {"a category left with no balances",
       [&] { Put(org, saw, steel.sub, ""); }},
  };
  // Comparing after each step ties a wrong total to the write that caused it, and keeps two errors
  // from cancelling each other out unseen.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(Shown(org), Counted(org));
  }
  // Two empty lists would also compare equal, so this makes sure there was something to compare.
  EXPECT_FALSE(Counted(org).empty());
}

// Orders and category moves of the same materials at once: every on hand
// ends up counted once, under the category its material ends in.
TEST_F(CategoryStockTest, MovesRaceOrders) {
  const int64_t org = NewStockOrganization();
  const Categories steel = NewCategories(org);
  const Categories tools = NewCategories(org);
  std::vector<int64_t> materials;
  for (int i = 0; i < 4; ++i) materials.push_back(MaterialIn(org, steel.sub));
  Lines opening;
  for (int64_t material : materials) opening.push_back({material, 100});
  Received(org, opening);

  constexpr int kRounds = 6;
  // Callers 0 and 2 book orders while 1 and 3 move materials between the categories.
  InParallel(4, [&](int i) {
    for (int round = 0; round < kRounds; ++round) {
      // The offset makes each caller visit all four materials, so moves and orders keep meeting on
      // the same ones. In round 0 caller 2 works on material 2, in round 2 on material 0.
      const int64_t material = materials[size_t((i + round) % 4)];
      if (i % 2 == 0) {
        // For caller 0 both lines name the same material. Caller 2 names materials 2 and 0 in
        // round 0 but 0 and 2 in round 2, so its receipts touch the pair in either order.
        Received(org, {{material, 2}, {materials[size_t(round % 4)], 1}});
        Issued(org, {{material, 1}});
      } else {
        Put(org, material, round % 2 == 0 ? tools.sub : steel.sub, "");
      }
    }
  });
  // Which category a material ends in depends on timing, so the expected totals are read from the
  // database instead of being fixed here.
  EXPECT_EQ(Shown(org), Counted(org));
}

// A transaction of the test's takes the material, then the balances a
// move has locked: the database ends one of the two, and a move it ends
// runs again instead of failing the request.
TEST_F(CategoryStockTest, AMoveEndedByADeadlockRunsAgain) {
  const int64_t org = NewStockOrganization();
  const Categories steel = NewCategories(org);
  const Categories tools = NewCategories(org);
  const int64_t other = MaterialIn(org, steel.sub);
  // prepare brings the material into the state that send starts from, before any lock is taken. A
  // restore needs an obsolete material, a category change needs nothing.
  struct Move {
    const char* what;
    std::function<void(int64_t material)> prepare;
    std::function<HttpResponse(int64_t material)> send;
  } moves[] = {
      {"a new category", [](int64_t) {},
       [&](int64_t material) {
         return Admin(org, "PUT", MaterialPath(material),
                      json::object{{"category_id", tools.sub}});
       }},
      {"a restore",
       [&](int64_t material) {
         Issued(org, {{material, 5}});
         ASSERT_EQ(
             Admin(org, "POST", MaterialPath(material, "/obsolete")).status,
             200);
       },
       [&](int64_t material) {
         return Admin(org, "POST", MaterialPath(material, "/restore"));
       }},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.what);
    const int64_t moved = MaterialIn(org, steel.sub);
    Received(org, {{moved, 5}, {other, 1}});
    move.prepare(moved);

    // The locks need a session of their own that stays in its transaction while the request runs
    // on another thread.
    auto holder = db().Session();
    holder->Exec("BEGIN");
    // Rows written make the holder the heavier transaction, which the
    // database keeps.
    holder->Exec(
        "INSERT INTO material_logs (operation_type, material_id, operator, "
        "description) SELECT 'TEST', " +
        std::to_string(other) + ", 'test', 'weight' FROM seq_1_to_1000");
    // Holds the material's row, so a move that already has the balances must wait here.
    holder->Scalar("SELECT id FROM materials WHERE id = " +
                   std::to_string(moved) + " FOR UPDATE");
    HttpResponse answer;
    std::atomic<bool> answered{false};
    std::thread request([&] {
      answer = move.send(moved);
      answered = true;
    });
    AwaitWaiting("SELECT IFNULL(category_id", answered);
    // Read before the holder asks for the balances, because after that the move may finish at any
    // time. It proves that the two really met.
    const bool move_was_held = !answered;
    // Closes the circle: the holder now waits for the balances while the move waits for the
    // material.
    holder->Scalar(
        "SELECT on_hand FROM inventory_balances WHERE organization_id = " +
        std::to_string(org) + " AND material_id = " + std::to_string(moved) +
        " FOR UPDATE");
    // Frees the material for the second run of the move. This has to come before the join, which
    // would otherwise wait for a request that the holder itself blocks.
    holder->Exec("ROLLBACK");
    request.join();

    // The answer is written by the other thread, so it is read only after the join.
    EXPECT_TRUE(move_was_held);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(Shown(org), Counted(org));
  }
  // Ordered by id, the material given a new category comes first and the restored one second. The
  // restored one must be active again in its old category.
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(category_id, ':', status) "
                   "ORDER BY id) FROM materials WHERE organization_id = " +
                   std::to_string(org) + " AND id <> " + std::to_string(other)),
            std::to_string(tools.sub) + ":active," + std::to_string(steel.sub) +
                ":active");
}

}  // namespace
}  // namespace inventorytest
