// The ledger as the book of record: seeded random sequences of every
// stock-moving call, serially and from parallel clients, after which every
// balance equals the signed sum of its ledger lines and both ledger views
// end at the balance on hand; and the cases that used to break it.
#include <chrono>
#include <cstdlib>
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

std::string Path(const std::string& collection, int64_t id,
                 const std::string& action = "") {
  return "/api/" + collection + "/" + std::to_string(id) + action;
}

// A seed from WMS_LEDGER_SEED, else from the clock; failures name it.
unsigned Seed() {
  if (const char* fixed = std::getenv("WMS_LEDGER_SEED")) {
    return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  }
  return static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count());
}

class LedgerTest : public InventoryTest {
 protected:
  // One client's valid calls on the organization's materials; it keeps track
  // of the orders it made so that its corrections and deletions name them.
  class RandomClient {
   public:
    RandomClient(int64_t organization, std::vector<int64_t> materials,
                 unsigned seed)
        : organization_(organization),
          materials_(std::move(materials)),
          random_(seed) {}

    // One call; a failure is added when the answer is not one a valid call
    // may get.
    void Step() {
      switch (Pick(8)) {
        case 0:
        case 1:
          Track(inbound_, Inbound(organization_, RandomLines(3, 10)));
          break;
        case 2:
          Track(manual_, Outbound(organization_, RandomLines(2, 4)));
          break;
        case 3:
          Change("inbound", inbound_,
                 json::object{{"handler", "h"},
                              {"supplier", "s"},
                              {"items", LineArray(RandomLines(3, 10))}});
          break;
        case 4:
          Remove("inbound", inbound_);
          break;
        case 5:
          Approve(Pick(3) != 0);
          break;
        case 6: {
          std::vector<int64_t>& orders = Pick(2) == 0 ? manual_ : approved_;
          Change("outbound", orders,
                 json::object{{"receiver", "r"},
                              {"items", LineArray(RandomLines(2, 4))}});
          break;
        }
        default:
          Remove("outbound", Pick(2) == 0 ? manual_ : approved_);
      }
    }

   private:
    size_t Pick(size_t n) {
      return std::uniform_int_distribution<size_t>(0, n - 1)(random_);
    }

    Lines RandomLines(size_t max_lines, int64_t max_quantity) {
      Lines lines;
      for (size_t i = 0, n = 1 + Pick(max_lines); i < n; ++i) {
        lines.emplace_back(materials_[Pick(materials_.size())],
                           1 + static_cast<int64_t>(Pick(max_quantity)));
      }
      return lines;
    }

    // Success, or a refusal for want of stock.
    static void ExpectValid(const HttpResponse& response) {
      if (response.status < 300) return;
      EXPECT_EQ(response.status, 400) << response.body;
      EXPECT_EQ(MessageOf(response), kInsufficient) << response.body;
    }

    void Track(std::vector<int64_t>& orders, const HttpResponse& response) {
      ExpectValid(response);
      if (response.status == 201) {
        orders.push_back(Body(response)["data"].at("id").as_int64());
      }
    }

    void Change(const std::string& collection, std::vector<int64_t>& orders,
                const json::object& body) {
      if (orders.empty()) return;
      ExpectValid(Admin(organization_, "PUT",
                        Path(collection, orders[Pick(orders.size())]), body));
    }

    void Remove(const std::string& collection, std::vector<int64_t>& orders) {
      if (orders.empty()) return;
      size_t position = Pick(orders.size());
      HttpResponse removed =
          Admin(organization_, "DELETE", Path(collection, orders[position]));
      EXPECT_EQ(removed.status, 200) << removed.body;
      orders.erase(orders.begin() + static_cast<ptrdiff_t>(position));
    }

    // Files a request and approves it; with an issue, remembers the order the
    // approval made.
    void Approve(bool issue) {
      HttpResponse filed =
          Admin(organization_, "POST", "/api/applications",
                json::object{{"purpose", "p"},
                             {"items", LineArray(RandomLines(2, 4))}});
      ASSERT_EQ(filed.status, 201) << filed.body;
      int64_t application = Body(filed)["data"].at("id").as_int64();
      HttpResponse approved = Admin(
          organization_, "POST", Path("applications", application, "/approve"),
          json::object{{"auto_outbound", issue}});
      ExpectValid(approved);
      if (issue && approved.status == 200) {
        approved_.push_back(OrderOf(application));
      }
    }

    int64_t organization_;
    std::vector<int64_t> materials_;
    std::mt19937 random_;
    std::vector<int64_t> inbound_, manual_, approved_;
  };

  // The order that approving the request made.
  static int64_t OrderOf(int64_t application) {
    return std::stoll(
        Scalar("SELECT id FROM outbound_orders WHERE application_id = " +
               std::to_string(application)));
  }

  struct Stage {
    int64_t organization = 0;
    std::vector<int64_t> materials;
  };
  static Stage NewStage() {
    Stage stage{NewStockOrganization(), {}};
    for (int i = 0; i < 3; ++i) {
      stage.materials.push_back(NewStockMaterial(stage.organization));
    }
    return stage;
  }

  // Materials whose balance differs from the signed sum of their ledger
  // lines, as "material: balance vs ledger".
  static std::string Unexplained(int64_t organization) {
    const std::string org = std::to_string(organization);
    return Column(
               "SELECT GROUP_CONCAT(CONCAT(b.material_id, ': ', "
               "CAST(b.on_hand AS SIGNED), ' vs ', COALESCE(l.net, 0))) FROM "
               "(SELECT material_id, SUM(on_hand) AS on_hand FROM "
               "inventory_balances WHERE organization_id = " +
               org +
               " GROUP BY material_id) b LEFT JOIN (SELECT material_id, "
               "SUM(CASE WHEN type = 'in' THEN quantity ELSE -quantity END) "
               "AS net FROM stock_logs WHERE organization_id = " +
               org +
               " GROUP BY material_id) l ON l.material_id = b.material_id "
               "WHERE b.on_hand <> COALESCE(l.net, 0)")
        .value_or("");
  }

  static std::string Balance(int64_t organization, int64_t material) {
    return Scalar(
        "SELECT CAST(COALESCE(SUM(on_hand), 0) AS SIGNED) FROM "
        "inventory_balances WHERE organization_id = " +
        std::to_string(organization) +
        " AND material_id = " + std::to_string(material));
  }

  static json::array Page(int64_t organization, const std::string& target) {
    return Data(Admin(organization, "GET", target)).at("items").as_array();
  }

  static std::string Text(const json::value& value) {
    return std::string(value.as_string());
  }

  // Both ledger views against the balances: the per-material one chains
  // before and after across its pages and ends at the balance; the newest
  // row of each material on the organization-wide one shows the balance.
  static void ExpectLedgersEndAtBalances(const Stage& stage) {
    for (int64_t material : stage.materials) {
      SCOPED_TRACE("material " + std::to_string(material));
      std::string running = "0";
      for (int offset = 0;; offset += 100) {
        json::array rows =
            Page(stage.organization,
                 "/api/stock/logs/" + std::to_string(material) +
                     "?limit=100&offset=" + std::to_string(offset));
        for (const json::value& row : rows) {
          EXPECT_EQ(Text(row.at("before_quantity")), running);
          running = Text(row.at("after_quantity"));
        }
        if (rows.size() < 100) break;
      }
      EXPECT_EQ(running, Balance(stage.organization, material));
    }
    std::map<int64_t, std::string> newest;
    for (const json::value& row :
         Page(stage.organization, "/api/stock/logs?limit=100")) {
      newest.emplace(row.at("material_id").as_int64(),
                     Text(row.at("after_quantity")));
    }
    for (const auto& [material, after] : newest) {
      EXPECT_EQ(after, Balance(stage.organization, material))
          << "material " << material;
    }
  }
};

TEST_F(LedgerTest, SerialRandomCallsKeepEveryBalanceExplained) {
  const unsigned seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (rerun with WMS_LEDGER_SEED)");
  Stage stage = NewStage();
  RandomClient client(stage.organization, stage.materials, seed);
  for (int call = 0; call < 70 && !HasFailure(); ++call) {
    client.Step();
    ASSERT_EQ(Unexplained(stage.organization), "") << "after call " << call;
  }
  ExpectLedgersEndAtBalances(stage);
}

TEST_F(LedgerTest, ParallelRandomCallsKeepEveryBalanceExplained) {
  const unsigned seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (rerun with WMS_LEDGER_SEED)");
  Stage stage = NewStage();
  InParallel(8, [&](int i) {
    RandomClient client(stage.organization, stage.materials, seed + i);
    for (int call = 0; call < 25; ++call) client.Step();
  });
  EXPECT_EQ(Unexplained(stage.organization), "");
  ExpectLedgersEndAtBalances(stage);
}

// The application's ledger lines record an approval's issue; a change or a
// deletion of the order rewrites or removes them with the order's lines.
TEST_F(LedgerTest, OrdersOfApprovalsKeepTheLedgerWhole) {
  Stage stage = NewStage();
  const int64_t org = stage.organization;
  const int64_t a = stage.materials[0], b = stage.materials[1];
  Received(org, {{a, 10}, {b, 10}});

  auto approve = [&](const Lines& lines) {
    int64_t application = IDOf(
        Admin(org, "POST", "/api/applications",
              json::object{{"purpose", "p"}, {"items", LineArray(lines)}}));
    Data(Admin(org, "POST", Path("applications", application, "/approve"),
               json::object{{"auto_outbound", true}}));
    return std::pair{application, OrderOf(application)};
  };

  auto [changed_app, changed_order] = approve({{a, 4}});
  Data(Admin(
      org, "PUT", Path("outbound", changed_order),
      json::object{{"receiver", "r"}, {"items", LineArray({{a, 2}, {b, 3}})}}));
  EXPECT_EQ(LogsOf("application", changed_app),
            (std::vector<std::string>{std::to_string(a) + ":out:2",
                                      std::to_string(b) + ":out:3"}));
  EXPECT_TRUE(LogsOf("outbound", changed_order).empty());

  auto [deleted_app, deleted_order] = approve({{a, 5}});
  Data(Admin(org, "DELETE", Path("outbound", deleted_order)));
  EXPECT_TRUE(LogsOf("application", deleted_app).empty());

  EXPECT_EQ(OnHand(org, a), "8");
  EXPECT_EQ(OnHand(org, b), "7");
  EXPECT_EQ(Unexplained(org), "");
  // Orders made by hand keep their own ledger lines.
  int64_t manual = Issued(org, {{a, 1}});
  Data(Admin(org, "PUT", Path("outbound", manual),
             json::object{{"receiver", "r"}, {"items", LineArray({{a, 2}})}}));
  EXPECT_EQ(LogsOf("outbound", manual),
            (std::vector<std::string>{std::to_string(a) + ":out:2"}));
  EXPECT_EQ(Unexplained(org), "");
}

TEST_F(LedgerTest, QuantitiesAndLineCountsBeyondTheLimitsAreRefused) {
  Stage stage = NewStage();
  const int64_t org = stage.organization;
  const int64_t material = stage.materials[0];
  int64_t order = Received(org, {{material, 1}});
  const std::string too_many = "items must not hold more than 500 lines";
  const std::string too_much = "quantity must not be greater than 2147483647";

  auto body = [&](const std::string& quantity, size_t lines) {
    std::string items;
    for (size_t i = 0; i < lines; ++i) {
      items += (i ? "," : "") + std::string("{\"material_id\":") +
               std::to_string(material) + ",\"quantity\":" + quantity + "}";
    }
    return R"({"handler":"h","supplier":"s","receiver":"r","items":[)" + items +
           "]}";
  };
  struct Case {
    std::string method, path, body;
    int status;
    std::string message;  // empty: any text
  };
  const std::vector<Case> cases = {
      {"POST", "/api/inbound", body("2147483648", 1), 400, too_much},
      {"POST", "/api/inbound", body("9223372036854775807", 1), 400, too_much},
      {"POST", "/api/inbound", body("9223372036854775808", 1), 400, ""},
      {"PUT", Path("inbound", order), body("2147483648", 1), 400, too_much},
      {"POST", "/api/outbound", body("2147483648", 1), 400, too_much},
      {"PUT", Path("outbound", order), body("2147483648", 1), 400, too_much},
      {"POST", "/api/applications", body("2147483648", 1), 400, too_much},
      {"POST", "/api/inbound", body("1", 501), 400, too_many},
      {"POST", "/api/outbound", body("1", 501), 400, too_many},
      {"PUT", Path("outbound", order), body("1", 501), 400, too_many},
      {"POST", "/api/applications", body("1", 501), 400, too_many},
      {"POST", "/api/inbound", body("2147483647", 1), 201, ""},
      {"POST", "/api/inbound", body("1", 500), 201, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + c.body.substr(0, 80));
    std::string orders = Count("FROM inbound_orders WHERE organization_id = " +
                               std::to_string(org));
    HttpResponse response = CallRaw(admin(), org, c.method, c.path, c.body);
    EXPECT_EQ(response.status, c.status) << response.body;
    if (!c.message.empty()) {
      EXPECT_EQ(MessageOf(response), c.message);
    }
    if (c.status == 400) {
      EXPECT_EQ(Count("FROM inbound_orders WHERE organization_id = " +
                      std::to_string(org)),
                orders);
    }
  }
  EXPECT_EQ(OnHand(org, material), "2147484148");
  EXPECT_EQ(Unexplained(org), "");
}

}  // namespace
}  // namespace inventorytest
