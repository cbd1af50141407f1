/*
 * Drives stock orders at a server over HTTP, then holds the database against what the clients were
 * told. NewStockroom seeds an organization, the OrderLoad threads post orders for its materials
 * and log how each request ended, and LedgerFaults and MissingOrders look for disagreement
 * afterwards. The threads share the port and the stop flag as atomics, and the two result lists
 * under one mutex. Call Stop() before the database checks, so that no order lands between their
 * queries.
 */
#include "order_load.h"

#include <boost/json.hpp>
#include <exception>
#include <set>

#include "category_stock_tallies.h"
#include "http_client.h"
#include "identity_fixture.h"

namespace faulttest {
namespace {

namespace json = boost::json;
using testsupport::HttpResponse;
using testsupport::TestDatabase;

// "201", or the status and the envelope's message.
std::string Outcome(const HttpResponse& response) {
  if (response.status == 201) return "201";
  std::string outcome = std::to_string(response.status);
  boost::system::error_code error;
  // The error_code overload does not throw, so a body that is not JSON falls through to the last
  // return, cut to 80 bytes to keep the text usable as a Tally key.
  json::value body = json::parse(response.body, error);
  const json::value* message = error || !body.is_object()
                                   ? nullptr
                                   : body.as_object().if_contains("message");
  if (message && message->is_string()) {
    return outcome + " " + std::string(message->as_string());
  }
  return outcome + " <not an envelope: " + response.body.substr(0, 80) + ">";
}

// Takes the first column of each row; a NULL becomes an empty string, so the result has one entry
// per row.
std::vector<std::string> Column(TestDatabase& db, const std::string& sql) {
  std::vector<std::string> values;
  for (const auto& row : db.Rows(sql)) values.push_back(row[0].value_or(""));
  return values;
}

}  // namespace

// Materials get the codes code-M0, code-M1 and so on. The opening stock goes into the balances
// without a ledger entry, which is why LedgerFaults has to add `opening` itself.
Stockroom NewStockroom(TestDatabase& db, const std::string& code, int materials,
                       int64_t opening) {
  Stockroom room;
  room.organization = identitytest::CreateOrganization(db, code);
  room.opening = opening;
  std::string organization = std::to_string(room.organization);
  std::string warehouse = std::to_string(identitytest::CreateWarehouse(
      db, room.organization, code + "-W", code + "-L"));
  std::string location = *db.Scalar(
      "SELECT id FROM warehouse_locations WHERE warehouse_id = " + warehouse);
  for (int i = 0; i < materials; ++i) {
    db.Exec(
        "INSERT INTO materials (organization_id, material_code, name) "
        "VALUES (" +
        organization + ", '" + code + "-M" + std::to_string(i) + "', '物料')");
    // Read straight after the material's insert, because a later insert on the connection could
    // replace the value.
    std::string material = *db.Scalar("SELECT LAST_INSERT_ID()");
    db.Exec(
        "INSERT INTO inventory_balances (organization_id, warehouse_id, "
        "location_id, material_id, on_hand) VALUES (" +
        organization + ", " + warehouse + ", " + location + ", " + material +
        ", " + std::to_string(opening) + ")");
    room.materials.push_back(std::stoll(material));
  }
  // Runs after the loop so that the retally sees the balances just written.
  db.Exec(testsupport::RetallyCategoryStockSQL(organization));
  return room;
}

OrderLoad::OrderLoad(const Stockroom& stockroom, std::string token, int port,
                     int clients)
    : stockroom_(stockroom), token_(std::move(token)), port_(port) {
  // Threads start in the body, when all members are already constructed, since Run uses them at
  // once. The index sets each client's starting order kind: 0 begins with inbound, 1 with
  // outbound.
  for (int i = 0; i < clients; ++i) {
    threads_.emplace_back([this, i] { Run(i); });
  }
}

OrderLoad::~OrderLoad() { Stop(); }

void OrderLoad::Aim(int port) { port_ = port; }

// The flag goes up before the joins, or the clients would never leave their loops. Each client
// finishes the request it is in, so its answer is still logged. Clearing the list makes a second
// call, such as the destructor's after an explicit Stop(), do nothing.
void OrderLoad::Stop() {
  stopping_ = true;
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void OrderLoad::Run(int client) {
  testsupport::HeaderList headers = identitytest::Bearer(token_);
  headers.emplace_back("X-Organization-ID",
                       std::to_string(stockroom_.organization));
  headers.emplace_back("Content-Type", "application/json");
  for (int n = client; !stopping_; ++n) {
    bool inbound = n % 2 == 0;
    json::array items;
    for (size_t m = 0; m < stockroom_.materials.size(); ++m) {
      // Quantities cycle through 1 to 3 and differ between neighbouring materials: with n = 1, the
      // first three materials get 2, 3 and 1.
      items.push_back(json::object{{"material_id", stockroom_.materials[m]},
                                   {"quantity", 1 + (n + m) % 3}});
    }
    json::object body{{"items", std::move(items)}};
    if (inbound) {
      body["handler"] = "张三";
      body["supplier"] = "供应商甲";
    } else {
      body["receiver"] = "李四";
    }
    Answer answer;
    answer.sent = Clock::now();
    // Stays empty unless a 201 arrives with a readable id; the wait at the end of the loop depends
    // on that.
    std::string created;
    try {
      HttpResponse response = testsupport::Request(
          port_, "POST", inbound ? "/api/inbound" : "/api/outbound", headers,
          json::serialize(body));
      // If the parse of a 201 body below throws, the handler overwrites this outcome, so an answer
      // logged as "201" has its order in created_ too.
      answer.outcome = Outcome(response);
      if (response.status == 201) {
        created =
            std::string(inbound ? "inbound:" : "outbound:") +
            std::to_string(
                json::parse(response.body).at("data").at("id").as_int64());
      }
    } catch (const std::exception& error) {
      answer.outcome = std::string("no answer: ") + error.what();
    }
    answer.answered = Clock::now();
    {
      // One lock covers both lists, so a reader never finds an order in created_ before its answer
      // is in answers_.
      std::lock_guard lock(mutex_);
      answers_.push_back(answer);
      if (!created.empty()) created_.push_back(created);
    }
    // A server or database that is away is not hammered.
    if (created.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<Answer> OrderLoad::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

std::vector<std::string> OrderLoad::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

// The count runs from the start of the load, not from this call. To wait for 30 more orders, pass
// created().size() + 30.
bool OrderLoad::WaitForCreated(size_t count,
                               std::chrono::seconds timeout) const {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (created().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Requests sent before `since` are skipped even if answered after it, as they may have been served
// before the change under test.
std::optional<Answer> OrderLoad::FirstCreatedSince(
    Clock::time_point since, std::chrono::seconds timeout) const {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::optional<Answer> first;
    for (const Answer& answer : answers()) {
      // The list is in logging order, which can differ from answer order between threads, so the
      // answer times are compared.
      if (answer.outcome == "201" && answer.sent >= since &&
          (!first || answer.answered < first->answered)) {
        first = answer;
      }
    }
    if (first) return first;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::map<std::string, int> Tally(const std::vector<Answer>& answers) {
  std::map<std::string, int> tally;
  for (const Answer& answer : answers) ++tally[answer.outcome];
  return tally;
}

// Each query returns only faulty rows, already worded as messages, so a sound database gives an
// empty list.
std::vector<std::string> LedgerFaults(TestDatabase& db,
                                      const Stockroom& stockroom) {
  const std::string o = std::to_string(stockroom.organization);
  std::vector<std::string> faults;
  auto add = [&](const std::string& sql) {
    for (std::string& fault : Column(db, sql))
      faults.push_back(std::move(fault));
  };
  for (const std::string kind : {"inbound", "outbound"}) {
    const std::string type = kind == "inbound" ? "in" : "out";
    // Lines and ledger entries of each order as sorted multisets.
    add("SELECT CONCAT('" + kind +
        " order ', o.id, ': lines ', "
        "IFNULL(l.g, 'none'), ', ledger ', IFNULL(s.g, 'none')) FROM " +
        kind + "_orders o LEFT JOIN (SELECT " + kind +
        "_order_id AS id, GROUP_CONCAT(CONCAT(material_id, ':', quantity) "
        "ORDER BY material_id, quantity) AS g FROM " +
        kind + "_items GROUP BY " + kind +
        "_order_id) l ON l.id = o.id LEFT JOIN (SELECT related_order_id AS "
        "id, GROUP_CONCAT(CONCAT(material_id, ':', quantity) ORDER BY "
        "material_id, quantity) AS g FROM stock_logs WHERE organization_id "
        "= " +
        o + " AND related_order_type = '" + kind + "' AND type = '" + type +
        "' GROUP BY related_order_id) s ON s.id = o.id WHERE "
        "o.organization_id = " +
        o + " AND (l.g IS NULL OR NOT (l.g <=> s.g))");
    // The query above starts from the orders, so it cannot see entries whose order does not exist;
    // this one starts from the ledger.
    add("SELECT CONCAT('ledger entry ', l.id, ' of missing " + kind +
        " order ', l.related_order_id) FROM stock_logs l WHERE "
        "l.organization_id = " +
        o + " AND l.related_order_type = '" + kind +
        "' AND NOT EXISTS (SELECT 1 FROM " + kind +
        "_orders x WHERE x.id = l.related_order_id)");
  }
  // With an opening of 100, 3 in and 2 out, the balance must be 101. COALESCE covers materials
  // that never moved, whose sum is NULL. The cast affects only the message, not the comparison.
  add("SELECT CONCAT('material ', b.material_id, ': balance ', "
      "CAST(b.on_hand AS DOUBLE), ', opening plus ledger ', " +
      std::to_string(stockroom.opening) +
      " + COALESCE(s.moved, 0)) FROM inventory_balances b LEFT JOIN (SELECT "
      "material_id, "
      "SUM(IF(type = 'in', quantity, -quantity)) AS moved FROM stock_logs "
      "WHERE organization_id = " +
      o +
      " GROUP BY material_id) s ON "
      "s.material_id = b.material_id WHERE b.organization_id = " +
      o + " AND b.on_hand <> " + std::to_string(stockroom.opening) +
      " + COALESCE(s.moved, 0)");
  return faults;
}

// The prefix keeps an inbound and an outbound order with the same id apart. The rows come in no
// set order, so sort them before comparing lists.
std::vector<std::string> StoredOrders(TestDatabase& db,
                                      const Stockroom& stockroom) {
  const std::string o = std::to_string(stockroom.organization);
  return Column(
      db,
      "SELECT CONCAT('inbound:', id) FROM inbound_orders WHERE "
      "organization_id = " +
          o +
          " UNION ALL SELECT CONCAT('outbound:', id) FROM outbound_orders "
          "WHERE organization_id = " +
          o);
}

// Checks one direction only. A stored order absent from `created` is no fault here, because a
// connection can be cut after the commit but before the answer.
std::vector<std::string> MissingOrders(
    TestDatabase& db, const Stockroom& stockroom,
    const std::vector<std::string>& created) {
  std::vector<std::string> stored = StoredOrders(db, stockroom);
  std::set<std::string> present(stored.begin(), stored.end());
  std::vector<std::string> missing;
  for (const std::string& order : created) {
    if (!present.contains(order)) missing.push_back(order);
  }
  return missing;
}

}  // namespace faulttest
