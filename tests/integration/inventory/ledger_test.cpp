// The ledger as the book of record: seeded random sequences of every
// stock-moving call, serially and from parallel clients, after which every
// balance equals the signed sum of its ledger lines and both ledger views
// end at the balance on hand; and the cases that used to break it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "in_parallel.h"
#include "inventory_fixture.h"
#include "ledger_tallies.h"

namespace inventorytest {
namespace {

using identitytest::Body;
using testsupport::InParallel;

// Path("inbound", 7) gives "/api/inbound/7"; an action brings its own slash, as in "/approve".
std::string Path(const std::string& collection, int64_t id,
                 const std::string& action = "") {
  return "/api/" + collection + "/" + std::to_string(id) + action;
}

// A seed from WMS_LEDGER_SEED, else from the clock; failures name it.
unsigned Seed() {
  if (const char* fixed = std::getenv("WMS_LEDGER_SEED")) {
    // Text that is no number parses as 0, which is still a fixed seed.
    return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  }
  return static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count());
}

// Joins a source of random stock calls with checks of the state they leave. RandomClient judges
// single answers only; whether the books still agree is for Unexplained, ExpectTalliesMatchLogs
// and ExpectLedgersEndAtBalances. The last two read in several steps, so they need an organization
// that nobody is writing to meanwhile.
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

    // One call; an answer that no valid call may get is noted in failures().
    void Step() {
      // Receipts take two of the eight draws and are larger: on average 2 lines of 5.5 against 1.5
      // lines of 2.5 for an issue. Stock thus tends to build up for the issues to draw on, while
      // refusals stay possible.
      switch (Pick(8)) {
        case 0:
        case 1:
          Track(inbound_, "POST /api/inbound",
                Inbound(organization_, RandomLines(3, 10)));
          break;
        case 2:
          Track(manual_, "POST /api/outbound",
                Outbound(organization_, RandomLines(2, 4)));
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
          // Two approvals in three also issue the stock; the others pass auto_outbound as false
          // and leave no order to track.
          Approve(Pick(3) != 0);
          break;
        case 6: {
          // Orders made by hand and orders made by approvals are both corrected here, since the
          // server logs them under different order types (see
          // OrdersOfApprovalsKeepTheLedgerWhole).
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

    // The unexpected answers so far, one line each.
    const std::vector<std::string>& failures() const { return failures_; }

   private:
    // Draws from 0 to n - 1. n must be at least 1, because n - 1 would wrap around for 0; Change
    // and Remove therefore return early on an empty list. The standard does not fix the
    // distribution's algorithm, so a seed repeats its draws only with the same standard library.
    size_t Pick(size_t n) {
      return std::uniform_int_distribution<size_t>(0, n - 1)(random_);
    }

    // RandomLines(3, 10) gives one to three lines of 1 to 10 each. Lines draw their materials
    // independently, so one order may name a material twice, which the server has to add up
    // correctly.
    Lines RandomLines(size_t max_lines, int64_t max_quantity) {
      Lines lines;
      for (size_t i = 0, n = 1 + Pick(max_lines); i < n; ++i) {
        lines.emplace_back(materials_[Pick(materials_.size())],
                           1 + static_cast<int64_t>(Pick(max_quantity)));
      }
      return lines;
    }

    void Fail(const std::string& call, const HttpResponse& response) {
      failures_.push_back(call + ": " + std::to_string(response.status) + " " +
                          response.body);
    }

    // Success, or a refusal for want of stock.
    void ExpectValid(const std::string& call, const HttpResponse& response) {
      if (response.status < 300) return;
      // Both the status and the message must match: a 400 for another reason means that the client
      // sent something the server wrongly took for invalid, or that the server failed in a new
      // way.
      if (response.status != 400 || MessageOf(response) != kInsufficient) {
        Fail(call, response);
      }
    }

    void Track(std::vector<int64_t>& orders, const std::string& call,
               const HttpResponse& response) {
      ExpectValid(call, response);
      // Only a 201 carries the id of a new order; a refusal for want of stock passes ExpectValid
      // but leaves nothing to remember.
      if (response.status == 201) {
        orders.push_back(Body(response)["data"].at("id").as_int64());
      }
    }

    void Change(const std::string& collection, std::vector<int64_t>& orders,
                const json::object& body) {
      // With no order of this kind yet the step makes no call at all, so a run may send fewer
      // requests than it has steps.
      if (orders.empty()) return;
      const std::string path = Path(collection, orders[Pick(orders.size())]);
      // The order stays in the list whether the correction is accepted or refused, since it exists
      // under the same id either way.
      ExpectValid("PUT " + path, Admin(organization_, "PUT", path, body));
    }

    void Remove(const std::string& collection, std::vector<int64_t>& orders) {
      if (orders.empty()) return;
      size_t position = Pick(orders.size());
      const std::string path = Path(collection, orders[position]);
      HttpResponse removed = Admin(organization_, "DELETE", path);
      // Stricter than ExpectValid: a deletion may not be refused even for want of stock. Deleting
      // a receipt whose goods were already issued has to succeed too, which can take a balance
      // below zero.
      if (removed.status != 200) Fail("DELETE " + path, removed);
      // The id must leave the list, or a later Change or Remove could name an order that is gone
      // and report a failure of the client's own making.
      orders.erase(orders.begin() + static_cast<ptrdiff_t>(position));
    }

    // Files a request and approves it; with an issue, remembers the order the
    // approval made.
    void Approve(bool issue) {
      HttpResponse filed =
          Admin(organization_, "POST", "/api/applications",
                json::object{{"purpose", "p"},
                             {"items", LineArray(RandomLines(2, 4))}});
      // Filing moves no stock, so a shortage is no excuse here; without the id there is nothing to
      // approve.
      if (filed.status != 201) {
        Fail("POST /api/applications", filed);
        return;
      }
      int64_t application = Body(filed)["data"].at("id").as_int64();
      HttpResponse approved = Admin(
          organization_, "POST", Path("applications", application, "/approve"),
          json::object{{"auto_outbound", issue}});
      ExpectValid("approve", approved);
      // A refused approval made no order, and OrderOf would then have no id to convert. The answer
      // is not searched for the order; it is looked up by its application.
      if (issue && approved.status == 200) {
        approved_.push_back(OrderOf(application));
      }
    }

    int64_t organization_;
    std::vector<int64_t> materials_;
    // Belongs to one client, so parallel clients neither share a generator nor disturb each
    // other's sequence of draws.
    std::mt19937 random_;
    // Ids of the client's own live orders, by how they were made. Since no client names another's
    // orders, parallel clients compete for the materials' balances but never delete an order under
    // each other.
    std::vector<int64_t> inbound_, manual_, approved_;
    std::vector<std::string> failures_;
  };

  // Joins the lines so that a comparison with "" prints them when it fails. It hides the base
  // class's Listed, which splits a selected value; LogsOf still uses that one.
  static std::string Listed(const std::vector<std::string>& lines) {
    std::string listed;
    for (const std::string& line : lines) listed += line + "\n";
    return listed;
  }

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
    // EveryLedgerPageShowsOneMoment draws with pick(3) and wraps modulo 3, so the count here and
    // the numbers there must change together. So few materials make the random calls meet on the
    // same balances.
    for (int i = 0; i < 3; ++i) {
      stage.materials.push_back(NewStockMaterial(stage.organization));
    }
    return stage;
  }

  // Materials whose balance differs from the signed sum of their ledger
  // lines, as "material: balance vs ledger".
  static std::string Unexplained(int64_t organization) {
    const std::string org = std::to_string(organization);
    // Balances are summed per material first, as a material may have more than one balance row.
    // The left join keeps materials without ledger lines and counts them as 0. A balance of 7 for
    // material 5 with lines in 10 and out 4 yields "5: 7 vs 6"; when all agree GROUP_CONCAT has no
    // rows, gives NULL, and the result is empty.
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

  // The ledger's tallies as the server keeps them against a recount of the
  // logs, by block: equal when nothing drifted.
  static void ExpectTalliesMatchLogs(int64_t organization) {
    const std::string org = std::to_string(organization);
    // Folds the rows into one sorted text, so both sides compare equal whatever order the tables
    // return them in, and a failure prints both lists in full.
    auto listed = [](const std::string& rows) {
      return Column(
                 "SELECT IFNULL(GROUP_CONCAT(entry ORDER BY entry), '') "
                 "FROM (" +
                 rows + ") tallied")
          .value_or("");
    };
    // A block is 16384 consecutive ids: 16383 is the last of block 0 and 16384 the first of block
    // 1. The tallies may keep a block at zero after its logs were deleted, while a recount has no
    // such group, hence the HAVING.
    EXPECT_EQ(listed("SELECT CONCAT(block, ':', SUM(log_count)) AS entry FROM "
                     "stock_log_blocks WHERE organization_id = " +
                     org + " GROUP BY block HAVING SUM(log_count) <> 0"),
              listed("SELECT CONCAT(id DIV 16384, ':', COUNT(*)) AS entry FROM "
                     "stock_logs WHERE organization_id = " +
                     org + " GROUP BY id DIV 16384"));
    // The same per material, in blocks of 65536 ids, with the net quantity beside the count. Both
    // are tested for zero because a block with in 5 and out 5 nets 0 yet holds two logs, and must
    // still be listed.
    EXPECT_EQ(
        listed("SELECT CONCAT(material_id, '/', block, ':', log_count, ':', "
               "net_quantity) AS entry FROM stock_log_material_blocks WHERE "
               "organization_id = " +
               org + " AND (log_count <> 0 OR net_quantity <> 0)"),
        listed("SELECT CONCAT(material_id, '/', id DIV 65536, ':', COUNT(*), "
               "':', SUM(CASE WHEN type = 'in' THEN quantity ELSE -quantity "
               "END)) AS entry FROM stock_logs WHERE organization_id = " +
               org + " GROUP BY material_id, id DIV 65536"));
    EXPECT_EQ(Column(testsupport::TalliedQuartersSQL(org)).value_or(""),
              Column(testsupport::CountedQuartersSQL(org)).value_or(""));
  }

  // Unlike OnHand it gives "0" for a material without a balance row, and whole-number text, so it
  // can be compared directly with the quantities the ledger views return as strings.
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
      // A material's first movement has to start from nothing. Each row must then begin where the
      // one before it ended, across page borders too: 0 to 5, 5 to 3, and so on.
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
        // A short page is the last one. With exactly 200 rows the request at offset 200 returns an
        // empty page, which ends the loop.
        if (rows.size() < 100) break;
      }
      // Holds for a material that never moved as well: no rows leave "0", and Balance gives "0"
      // without a balance row.
      EXPECT_EQ(running, Balance(stage.organization, material));
    }
    std::map<int64_t, std::string> newest;
    for (const json::value& row :
         Page(stage.organization, "/api/stock/logs?limit=100")) {
      // The organization's ledger comes newest first and emplace keeps the first value for a key,
      // so each material keeps its latest row. Materials without a row among these 100 are not
      // compared here.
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
  // HasFailure also stops the run when a helper inside Step recorded a failure that did not reach
  // the client's own list.
  for (int call = 0; call < 70 && !HasFailure(); ++call) {
    client.Step();
    // Checked after each call, so the last call made is the one that broke the books, and a rerun
    // with the same seed leads to it.
    ASSERT_EQ(Listed(client.failures()), "") << "call " << call;
    ASSERT_EQ(Unexplained(stage.organization), "") << "after call " << call;
  }
  ExpectLedgersEndAtBalances(stage);
  ExpectTalliesMatchLogs(stage.organization);
}

TEST_F(LedgerTest, ParallelRandomCallsKeepEveryBalanceExplained) {
  const unsigned seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (rerun with WMS_LEDGER_SEED)");
  Stage stage = NewStage();
  // A client thread's failures would not carry the seed's trace: they are
  // reported here.
  std::mutex mutex;
  std::vector<std::string> failures;
  // Eight clients with 25 steps each, 200 in all, on the same three materials. seed + i gives each
  // its own sequence. A rerun repeats the draws but not how the calls interleave, and which orders
  // a client tracks depends on the answers it gets.
  InParallel(8, [&](int i) {
    RandomClient client(stage.organization, stage.materials, seed + i);
    for (int call = 0; call < 25; ++call) client.Step();
    // Taken only after the client's last call, so that it does not hold back the requests that are
    // meant to overlap.
    std::lock_guard lock(mutex);
    for (const std::string& failure : client.failures()) {
      failures.push_back("client " + std::to_string(i) + ", " + failure);
    }
  });
  EXPECT_EQ(Listed(failures), "");
  // Asked only once the clients are finished: balances and ledger are compared for the final
  // state, not in the middle of the calls.
  EXPECT_EQ(Unexplained(stage.organization), "");
  ExpectLedgersEndAtBalances(stage);
  ExpectTalliesMatchLogs(stage.organization);
}

// Both ledgers paged while receipts and issues of the same materials
// commit. A material's movements commit in id order (its balance row is
// locked while its line is logged), so the page of one moment shows each
// row's balance as the sum of the material's movements up to it, and a
// material's page at an offset the first rows after it.
TEST_F(LedgerTest, EveryLedgerPageShowsOneMoment) {
  const unsigned seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (rerun with WMS_LEDGER_SEED)");
  Stage stage = NewStage();
  const int64_t org = stage.organization;
  // Opening stock, so that issues can succeed from the start and the readers find rows on their
  // first page.
  Received(org, {{stage.materials[0], 20},
                 {stage.materials[1], 20},
                 {stage.materials[2], 20}});

  // One page as it was asked for and answered. Pages are only collected during the run and judged
  // afterwards, when the committed ledger is known.
  struct Read {
    std::string target;
    int64_t material = 0;  // 0: the organization's ledger
    int64_t offset = 0, limit = 0;
    json::object data;
  };
  std::mutex mutex;
  std::vector<Read> reads;
  std::vector<std::string> failures;
  std::atomic<int> writers{2};
  InParallel(4, [&](int i) {
    // A generator per thread, as std::mt19937 may not be used by several threads without a lock.
    std::mt19937 random(seed + static_cast<unsigned>(i));
    auto pick = [&](size_t n) {
      return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    // Threads 0 and 1 write, 2 and 3 read.
    if (i < 2) {
      for (int call = 0; call < 60; ++call) {
        const size_t first = pick(3);
        int64_t a = stage.materials[first];
        // Always a different material from a: first = 2 with pick(2) = 1 gives (2 + 1 + 1) % 3 =
        // 1. Two receipts can therefore name the same pair in opposite orders at the same time.
        int64_t b = stage.materials[(first + 1 + pick(2)) % 3];
        HttpResponse answer =
            pick(2) == 0
                ? Inbound(org, {{a, 1 + static_cast<int64_t>(pick(5))},
                                {b, 1 + static_cast<int64_t>(pick(5))}})
                : Outbound(org, {{a, 1 + static_cast<int64_t>(pick(6))}});
        if (answer.status != 201 && MessageOf(answer) != kInsufficient) {
          std::lock_guard lock(mutex);
          failures.push_back(std::to_string(answer.status) + " " + answer.body);
        }
      }
      // The readers loop until this count reaches 0, so a writer must not leave its branch without
      // passing here.
      --writers;
      return;
    }
    // The last total this reader saw per material, with 0 standing for the organization's ledger
    // as in Read.
    std::map<int64_t, int64_t> totals;
    while (writers > 0) {
      Read read;
      if (pick(2) == 0) {
        read.material = stage.materials[pick(3)];
        // The end of the ledger, where the new movements arrive.
        read.offset = std::max<int64_t>(0, totals[read.material] - 2);
        read.limit = 5;
        read.target = "/api/stock/logs/" + std::to_string(read.material);
      } else {
        // This view is newest first, so new movements arrive at its beginning and small offsets
        // are where a page can be caught between two commits.
        read.offset = static_cast<int64_t>(pick(4));
        read.limit = 10;
        read.target = "/api/stock/logs";
      }
      read.target += "?limit=" + std::to_string(read.limit) +
                     "&offset=" + std::to_string(read.offset);
      HttpResponse answer = Admin(org, "GET", read.target);
      // Locked only after the answer is in; holding it during the request would make the readers
      // take turns.
      std::lock_guard lock(mutex);
      if (answer.status != 200) {
        failures.push_back(read.target + ": " + answer.body);
        continue;
      }
      read.data = Body(answer)["data"].as_object();
      totals[read.material] = read.data.at("total").as_int64();
      reads.push_back(std::move(read));
    }
  });
  ASSERT_EQ(Listed(failures), "");

  // Every movement with the material's balance after it, as committed.
  std::map<int64_t, std::string> after;
  std::map<int64_t, std::vector<int64_t>> movements;
  // The window sum gives the balance after each movement: in 20, out 6, in 3 become 20, 14, 17.
  // These final values can judge pages read earlier because the test only adds orders; it neither
  // corrects nor deletes one, so the balance after a given log does not change later. Sorting by
  // id puts each material's ids into `movements` in ledger order.
  for (const auto& row : db().Rows(
           "SELECT id, material_id, CAST(SUM(CASE WHEN type = 'in' THEN "
           "quantity ELSE -quantity END) OVER (PARTITION BY material_id "
           "ORDER BY id) AS SIGNED) FROM stock_logs WHERE organization_id = " +
           std::to_string(org) + " ORDER BY id")) {
    after[std::stoll(*row[0])] = *row[2];
    movements[std::stoll(*row[1])].push_back(std::stoll(*row[0]));
  }
  std::vector<std::string> torn;
  for (const Read& read : reads) {
    const json::array& items = read.data.at("items").as_array();
    const int64_t total = read.data.at("total").as_int64();
    const std::string page = read.target + " (total " + std::to_string(total) +
                             ", " + std::to_string(items.size()) + " rows): ";
    // A total of 41 at offset 38 with limit 5 leaves 3 rows; an offset past the total gives a
    // negative difference, clamped to 0. A total counted at another moment than the rows shows up
    // here.
    if (static_cast<int64_t>(items.size()) !=
        std::clamp<int64_t>(total - read.offset, 0, read.limit)) {
      torn.push_back(page + "rows do not match the total");
    }
    for (size_t k = 0; k < items.size(); ++k) {
      const json::value& row = items[k];
      const int64_t id = row.at("id").as_int64();
      const int64_t change = std::stoll(Text(row.at("change_quantity")));
      // An id the committed ledger does not hold gets an empty string from operator[], which no
      // quantity equals, so it is reported as well. The second test needs change_quantity to be
      // signed, negative for an issue.
      if (Text(row.at("after_quantity")) != after[id] ||
          std::stoll(Text(row.at("before_quantity"))) + change !=
              std::stoll(Text(row.at("after_quantity")))) {
        torn.push_back(page + "log " + std::to_string(id) + " shows " +
                       Text(row.at("before_quantity")) + " -> " +
                       Text(row.at("after_quantity")) + ", committed " +
                       after[id]);
      }
      const std::vector<int64_t>& own = movements[read.material];
      const size_t position = static_cast<size_t>(read.offset) + k;
      // Row k of a material's page has to be movement offset + k of that material. The
      // organization's pages are left out: material 0 has no list of its own.
      if (read.material != 0 &&
          (position >= own.size() || own[position] != id)) {
        torn.push_back(page + "log " + std::to_string(id) +
                       " out of its place");
      }
    }
  }
  // Without enough pages the comparison above would prove nothing, so a run that hardly read at
  // all fails too.
  EXPECT_GT(reads.size(), 20u);
  // Counted before the list is cut: 37 faults print ten lines and still say 37.
  const size_t faults = torn.size();
  torn.resize(std::min<size_t>(faults, 10));
  EXPECT_EQ(Listed(torn), "")
      << faults << " faults in " << reads.size() << " pages";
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

  // The correction replaces the single line of 4 by two lines, one of them for a material the
  // application never asked for. Both must be logged under the application and none under the
  // outbound order.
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

  // From 10 of each: a lost 2 to the corrected order and got the deleted order's 5 back, leaving
  // 8; b lost 3, leaving 7.
  EXPECT_EQ(OnHand(org, a), "8");
  EXPECT_EQ(OnHand(org, b), "7");
  EXPECT_EQ(Unexplained(org), "");
  // Orders made by hand keep their own ledger lines.
  int64_t manual = Issued(org, {{a, 1}});
  Data(Admin(org, "PUT", Path("outbound", manual),
             json::object{{"receiver", "r"}, {"items", LineArray({{a, 2}})}}));
  // One line with the new quantity, not the old out:1 with a second line for the difference.
  EXPECT_EQ(LogsOf("outbound", manual),
            (std::vector<std::string>{std::to_string(a) + ":out:2"}));
  EXPECT_EQ(Unexplained(org), "");
}

// A ledger of years: logs on both sides of the tallies' block edges, with a
// neighbour's logs between them, tallied as the upgrade tallies an existing
// ledger. Every page at every offset shows what a plain count and walk of
// the logs shows.
TEST_F(LedgerTest, PagesAcrossTallyBlocksMatchAPlainWalkOfTheLogs) {
  Stage stage = NewStage();
  const std::string org = std::to_string(stage.organization);
  const int64_t heavy = stage.materials[0], light = stage.materials[1];
  Stage neighbour = NewStage();
  Received(stage.organization, {{heavy, 50}});

  // Past every id in use, at the start of a material block.
  const int64_t base =
      (std::stoll(Scalar("SELECT MAX(id) FROM stock_logs")) / 65536 + 1) *
      65536;
  std::string values;
  auto add = [&](int64_t id, int64_t organization, int64_t material, bool in,
                 int64_t quantity) {
    values += (values.empty() ? "" : ",") + std::string("(") +
              std::to_string(id) + "," + std::to_string(organization) +
              ",1,1," + std::to_string(material) + ",'" + (in ? "in" : "out") +
              "'," + std::to_string(quantity) + ",'inbound',1)";
  };
  std::vector<int64_t> ids;
  // The last of these lies 44 * 4099 = 180356 past the base, so the logs reach into three material
  // blocks and twelve of the smaller ones.
  for (int64_t j = 0; j < 45; ++j) ids.push_back(base + j * 4099);
  // Last and first ids on either side of a block edge, where a count that is off by one would go
  // wrong.
  for (int64_t edge : {16383, 16384, 65535, 65536, 65537, 131071}) {
    ids.push_back(base + edge);
  }
  // binary_search below needs the ids in order, and the pattern of materials and directions
  // follows their position.
  std::ranges::sort(ids);
  for (size_t j = 0; j < ids.size(); ++j) {
    // Every third log belongs to the light material, every fourth is an issue, and quantities run
    // from 1 to 5.
    add(ids[j], stage.organization, j % 3 == 2 ? light : heavy, j % 4 != 3,
        static_cast<int64_t>(j % 5 + 1));
    // The neighbour takes the next id unless the stage uses it itself, as with 16383 and 16384;
    // the same id twice would break the insert.
    if (!std::ranges::binary_search(ids, ids[j] + 1)) {
      add(ids[j] + 1, neighbour.organization, neighbour.materials[0], true, 1);
    }
  }
  db().Exec(
      "INSERT INTO stock_logs (id, organization_id, warehouse_id, "
      "location_id, material_id, type, quantity, related_order_type, "
      "related_order_id) VALUES " +
      values);
  // The rows were written straight into the table, so the tallies of both organizations are
  // counted anew before a page is asked for.
  db().Exec(testsupport::RetallyLedgerSQL(
      org + "," + std::to_string(neighbour.organization)));
  ExpectTalliesMatchLogs(stage.organization);

  const std::string signed_quantity =
      "CASE WHEN type = 'in' THEN quantity ELSE -quantity END";
  // "id:after" of each row of a page, as the plain statements give them.
  auto plain = [&](const std::string& after, const std::string& where,
                   const std::string& order, int offset) {
    // The inner query cuts out the page and the outer one joins it to one text, sorting again
    // because a derived table's order is not kept. `after` is a subquery that refers to the row as
    // s. An empty page gives ''.
    return Scalar(
        "SELECT IFNULL(GROUP_CONCAT(CONCAT(id, ':', after) ORDER "
        "BY id " +
        order + "), '') FROM (SELECT s.id, CAST(" + after +
        " AS SIGNED) AS after FROM stock_logs s WHERE " + where +
        " ORDER BY s.id " + order + " LIMIT 7 OFFSET " +
        std::to_string(offset) + ") page");
  };
  // Builds the same "id:after" text from the server's page, so one comparison covers the rows,
  // their order and their balances.
  auto served = [&](const std::string& target) {
    json::object data =
        Data(Admin(stage.organization, "GET", target)).as_object();
    std::string rows;
    for (const json::value& row : data.at("items").as_array()) {
      rows += (rows.empty() ? "" : ",") +
              std::to_string(row.at("id").as_int64()) + ":" +
              Text(row.at("after_quantity"));
    }
    return std::pair{rows, data.at("total").as_int64()};
  };

  const int64_t total =
      std::stoll(Scalar("SELECT COUNT(*) FROM stock_logs WHERE "
                        "organization_id = " +
                        org));
  // Includes offset == total, where the page must be empty and the total still right.
  for (int offset = 0; offset <= total; ++offset) {
    SCOPED_TRACE("organization ledger, offset " + std::to_string(offset));
    // After a row: today's total less every later movement.
    auto [rows, count] =
        served("/api/stock/logs?limit=7&offset=" + std::to_string(offset));
    EXPECT_EQ(count, total);
    // Counted back from the present: with 50 on hand and later movements of in 3 and out 1, the
    // row shows 50 - 2 = 48.
    EXPECT_EQ(rows, plain("(SELECT COALESCE(SUM(on_hand), 0) FROM "
                          "inventory_balances b WHERE b.organization_id = " +
                              org +
                              " AND b.material_id = s.material_id) - "
                              "(SELECT COALESCE(SUM(" +
                              signed_quantity +
                              "), 0) FROM stock_logs l WHERE "
                              "l.organization_id = " +
                              org +
                              " AND l.material_id = s.material_id AND l.id > "
                              "s.id)",
                          "s.organization_id = " + org, "DESC", offset));
  }
  for (int64_t material : {heavy, light}) {
    const std::string id = std::to_string(material);
    const int64_t logs = std::stoll(Scalar(
        "SELECT COUNT(*) FROM stock_logs WHERE organization_id = " + org +
        " AND material_id = " + id));
    for (int offset = 0; offset <= logs; ++offset) {
      SCOPED_TRACE("material " + id + ", offset " + std::to_string(offset));
      // After a row: the net of the material's movements up to it.
      auto [rows, count] = served("/api/stock/logs/" + id +
                                  "?limit=7&offset=" + std::to_string(offset));
      EXPECT_EQ(count, logs);
      // Here the expected balance is added up from the first log instead of counted back from the
      // balance on hand, and the rows run oldest first.
      EXPECT_EQ(
          rows,
          plain("(SELECT SUM(" + signed_quantity +
                    ") FROM stock_logs l WHERE l.organization_id "
                    "= " +
                    org + " AND l.material_id = " + id + " AND l.id <= s.id)",
                "s.organization_id = " + org + " AND s.material_id = " + id,
                "ASC", offset));
    }
  }
}

TEST_F(LedgerTest, QuantitiesAndLineCountsBeyondTheLimitsAreRefused) {
  Stage stage = NewStage();
  const int64_t org = stage.organization;
  const int64_t material = stage.materials[0];
  int64_t order = Received(org, {{material, 1}});
  const std::string too_many = "items must not hold more than 500 lines";
  const std::string too_much = "quantity must not be greater than 2147483647";

  // Written as text because 9223372036854775808 does not fit the int64_t that LineArray takes.
  // Handler, supplier and receiver are all present, so one body suits receipts and issues alike.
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
  // Refusals come first, then the two receipts exactly on the limits. No message is fixed for
  // 9223372036854775808, one past the largest int64_t. The outbound PUTs carry a receipt's id, yet
  // expect the message about the limit rather than one about the order.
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
      // A refusal must not leave an order behind.
      EXPECT_EQ(Count("FROM inbound_orders WHERE organization_id = " +
                      std::to_string(org)),
                orders);
    }
  }
  // The first receipt's 1, plus 2147483647, plus 500 lines of 1. The sum passes the limit of a
  // single line, which does not bind the balance.
  EXPECT_EQ(OnHand(org, material), "2147484148");
  EXPECT_EQ(Unexplained(org), "");
}

// A balance holds up to 99999999999999: a receipt, a correction or a
// return that would raise it further is refused and changes nothing.
TEST_F(LedgerTest, BalancesAreNotRaisedPastWhatTheyHold) {
  Stage stage = NewStage();
  const int64_t org = stage.organization;
  const int64_t material = stage.materials[0];
  const int64_t receipt = Received(org, {{material, 3}});
  const int64_t issue = Issued(org, {{material, 2}});
  // Where some 94 full 500-line receipts would have taken it.
  db().Exec(
      "UPDATE inventory_balances SET on_hand = 99999999999998 WHERE "
      "organization_id = " +
      std::to_string(org) + " AND material_id = " + std::to_string(material));
  // Returns a json::value rather than an object so that a Case can also hold nullptr for the
  // DELETE, which sends no order.
  auto order = [&](const Lines& lines) -> json::value {
    return json::object{{"handler", "h"},
                        {"supplier", "s"},
                        {"receiver", "r"},
                        {"items", LineArray(lines)}};
  };
  struct Case {
    std::string method, path;
    json::value body;
  };
  // There is room for 1 more. The first receipt adds 2, the correction from 3 to 5 adds 2, and
  // deleting the issue gives 2 back. The 500 lines are each within the limits on lines and
  // quantities and fail only by their sum, 1073741823500.
  const std::vector<Case> refused = {
      {"POST", "/api/inbound", order({{material, 2}})},
      {"POST", "/api/inbound", order(Lines(500, {material, 2147483647}))},
      {"PUT", Path("inbound", receipt), order({{material, 5}})},
      {"DELETE", Path("outbound", issue), nullptr},
  };
  const std::string logs =
      Count("FROM stock_logs WHERE organization_id = " + std::to_string(org));
  for (const Case& c : refused) {
    SCOPED_TRACE(c.method + " " + c.path);
    HttpResponse response = Admin(org, c.method, c.path, c.body);
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_EQ(MessageOf(response),
              "balance must not be greater than 99999999999999");
    // Checked after each case, which also ensures that the next one starts from the same balance.
    EXPECT_EQ(Balance(org, material), "99999999999998");
    EXPECT_EQ(
        Count("FROM stock_logs WHERE organization_id = " + std::to_string(org)),
        logs);
  }
  // Reaching the limit exactly is allowed; one more is not. Unexplained is not asked here, since
  // the balance was set by SQL and no longer follows from the ledger.
  EXPECT_EQ(Admin(org, "POST", "/api/inbound", order({{material, 1}})).status,
            201);
  EXPECT_EQ(Balance(org, material), "99999999999999");
  EXPECT_EQ(Admin(org, "POST", "/api/inbound", order({{material, 1}})).status,
            400);
  EXPECT_EQ(Balance(org, material), "99999999999999");
}

}  // namespace
}  // namespace inventorytest
