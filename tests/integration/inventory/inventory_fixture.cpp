/*
 * Sets up stock for the integration tests and reads back what came of it. Organizations, materials
 * and orders are made through helpers and API calls, while balances, counts and ledger lines are
 * read with SQL, so a test can hold the server's answers against the stored rows. LogsOf relies on
 * Listed to turn one selected value into a list, and AwaitWaiting lets a test with a second thread
 * go on once a given statement is seen running.
 */
#include "inventory_fixture.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace inventorytest {

std::string MessageOf(const HttpResponse& response) {
  // A copy that may change: operator[] on a Boost.JSON object adds a null for a missing key, which
  // is no string, so the result is then empty.
  json::object body = identitytest::Body(response);
  return body["message"].is_string() ? std::string(body["message"].as_string())
                                     : std::string();
}

int64_t InventoryTest::NewStockOrganization() {
  int64_t organization = NewOrganization();
  identitytest::CreateWarehouse(db(), organization, Unique("W"), Unique("L"));
  return organization;
}

int64_t InventoryTest::NewStockMaterial(int64_t organization) {
  static std::mutex mutex;
  static std::map<int64_t, int64_t> subcategories;
  int64_t category = 0;
  {
    // Held while NewCategories runs as well: two threads asking for the same new organization
    // would otherwise both miss the entry and both create categories.
    std::lock_guard lock(mutex);
    auto found = subcategories.find(organization);
    if (found == subcategories.end()) {
      found =
          subcategories.emplace(organization, NewCategories(organization).sub)
              .first;
    }
    category = found->second;
  }
  json::object material =
      Created(organization, MaterialBody(category, Unique("M"), "螺母"));
  return material.at("id").as_int64();
}

json::array InventoryTest::LineArray(const Lines& lines) {
  json::array items;
  for (const auto& [material, quantity] : lines) {
    items.push_back(
        json::object{{"material_id", material}, {"quantity", quantity}});
  }
  return items;
}

HttpResponse InventoryTest::Inbound(int64_t organization, const Lines& lines,
                                    const std::string& handler,
                                    const std::string& supplier) {
  return Admin(organization, "POST", "/api/inbound",
               json::object{{"handler", handler},
                            {"supplier", supplier},
                            {"items", LineArray(lines)}});
}

HttpResponse InventoryTest::Outbound(int64_t organization, const Lines& lines,
                                     const std::string& receiver) {
  return Admin(
      organization, "POST", "/api/outbound",
      json::object{{"receiver", receiver}, {"items", LineArray(lines)}});
}

int64_t InventoryTest::Received(int64_t organization, const Lines& lines) {
  return IDOf(Inbound(organization, lines));
}

int64_t InventoryTest::Issued(int64_t organization, const Lines& lines) {
  return IDOf(Outbound(organization, lines));
}

std::string InventoryTest::OnHand(int64_t organization, int64_t material) {
  return Column(
             "SELECT CAST(on_hand AS DOUBLE) FROM inventory_balances "
             "WHERE organization_id = " +
             std::to_string(organization) +
             " AND material_id = " + std::to_string(material))
      .value_or("none");
}

std::string InventoryTest::Count(const std::string& from_where) {
  return Scalar("SELECT COUNT(*) " + from_where);
}

std::vector<std::string> InventoryTest::LogsOf(const std::string& order_type,
                                               int64_t order) {
  // GROUP_CONCAT over no rows gives NULL, so an order without ledger lines comes back as an empty
  // list.
  return Listed(
      "SELECT GROUP_CONCAT(CONCAT(material_id, ':', type, ':', quantity) "
      "ORDER BY id SEPARATOR ',') FROM stock_logs WHERE related_order_type = "
      "'" +
      order_type + "' AND related_order_id = " + std::to_string(order));
}

std::vector<std::string> InventoryTest::Listed(const std::string& sql) {
  std::vector<std::string> entries;
  std::string rows = Column(sql).value_or("");
  size_t start = 0;
  // For "1:in:5,2:out:3" the first comma is at 6, so the next entry starts at 7; the last entry
  // has no comma and ends at the size, 14.
  while (start < rows.size()) {
    size_t comma = rows.find(',', start);
    if (comma == std::string::npos) comma = rows.size();
    entries.push_back(rows.substr(start, comma - start));
    start = comma + 1;
  }
  return entries;
}

void InventoryTest::AwaitWaiting(const std::string& statement,
                                 const std::atomic<bool>& answered) {
  const std::string running =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = "
      "DATABASE() AND INFO LIKE '" +
      statement + "%'";
  // Gives up without a failure after 1000 rounds of at least 10 ms, some ten seconds. The LIKE
  // pattern treats % and _ in `statement` as wildcards.
  for (int i = 0; i < 1000 && !answered && Scalar(running) == "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace inventorytest
