/*
 * Builds stock test data as SQL text and runs it directly on the test database, so a test can set
 * balances, rules and movements without sending requests. NewPlace yields the organization,
 * warehouse and location ids that the balance and log writers take. An insert whose id is wanted
 * is followed at once by a read of LAST_INSERT_ID(). AddBalance and AddLog end by running a
 * retally statement for the organization, so that its tallies take in the row just written.
 */
#include "stock_fixture.h"

#include "category_stock_tallies.h"
#include "ledger_tallies.h"

namespace stocktest {
namespace {

// The text goes between the quotes as it stands, so it must hold no single quote or backslash.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// MySQL keeps this value per connection and replaces it at the next insert that generates an id,
// so call it straight after the insert, on the same connection.
int64_t LastID(testsupport::TestDatabase& db) {
  return std::stoll(*db.Scalar("SELECT LAST_INSERT_ID()"));
}

}  // namespace

StockTest::Place StockTest::NewPlace() {
  Place place;
  place.organization = NewOrganization();
  std::string code = Unique("WH");
  place.warehouse = identitytest::CreateWarehouse(db(), place.organization,
                                                  code, Unique("LOC"));
  // The lookup goes by warehouse alone and has no ORDER BY, so it relies on the new warehouse
  // having exactly one location.
  place.location = std::stoll(
      *db().Scalar("SELECT id FROM warehouse_locations WHERE warehouse_id = " +
                   std::to_string(place.warehouse)));
  return place;
}

int64_t StockTest::NewMaterial(int64_t organization, const std::string& name,
                               std::optional<int64_t> category,
                               const std::string& status, std::string* code) {
  std::string material_code = Unique("M");
  if (code != nullptr) *code = material_code;
  db().Exec(
      "INSERT INTO materials (organization_id, material_code, name, "
      "category_id, status) VALUES (" +
      std::to_string(organization) + ", " + Quoted(material_code) + ", " +
      Quoted(name) + ", " + (category ? std::to_string(*category) : "NULL") +
      ", " + Quoted(status) + ")");
  return LastID(db());
}

int64_t StockTest::NewCategory(int64_t organization, const std::string& code,
                               std::optional<int64_t> parent) {
  db().Exec(
      "INSERT INTO material_categories (organization_id, code, name, "
      "parent_id) VALUES (" +
      std::to_string(organization) + ", " + Quoted(code) + ", '类', " +
      (parent ? std::to_string(*parent) : "NULL") + ")");
  return LastID(db());
}

StockTest::Categories StockTest::NewCategories(int64_t organization) {
  Categories categories;
  categories.top_code = Unique("TOP");
  categories.sub_code = Unique("SUB");
  // The top category goes in first because its id becomes the parent of the subcategory.
  categories.top = NewCategory(organization, categories.top_code);
  categories.sub =
      NewCategory(organization, categories.sub_code, categories.top);
  return categories;
}

void StockTest::AddBalance(const Place& place, int64_t material,
                           const std::string& on_hand,
                           std::optional<int64_t> location) {
  // The quantity is pasted in unquoted as a numeric literal, so "5.01" and "-2" reach the column
  // as exact decimals.
  db().Exec(
      "INSERT INTO inventory_balances (organization_id, warehouse_id, "
      "location_id, material_id, on_hand) VALUES (" +
      std::to_string(place.organization) + ", " +
      std::to_string(place.warehouse) + ", " +
      std::to_string(location.value_or(place.location)) + ", " +
      std::to_string(material) + ", " + on_hand + ")");
  db().Exec(
      testsupport::RetallyCategoryStockSQL(std::to_string(place.organization)));
}

// Takes the warehouse by itself rather than a Place, so a rule can name a warehouse where the
// material has no balance.
void StockTest::AddRule(int64_t organization, int64_t warehouse,
                        int64_t material, const std::string& minimum,
                        bool enabled) {
  db().Exec(
      "INSERT INTO stock_warning_rules (organization_id, warehouse_id, "
      "material_id, minimum_available, enabled) VALUES (" +
      std::to_string(organization) + ", " + std::to_string(warehouse) + ", " +
      std::to_string(material) + ", " + minimum + ", " +
      (enabled ? "TRUE" : "FALSE") + ")");
}

int64_t StockTest::AddLog(const Place& place, int64_t material,
                          const std::string& type, int64_t quantity,
                          const std::string& order_type, int64_t order_id,
                          const std::string& at) {
  // The quantity is a magnitude and the type gives its direction: an issue of 3 is "out" with 3.
  // The time is pasted in unquoted as an expression, so a literal date must bring its own quotes.
  db().Exec(
      "INSERT INTO stock_logs (organization_id, warehouse_id, location_id, "
      "material_id, type, quantity, related_order_type, related_order_id, "
      "created_at) VALUES (" +
      std::to_string(place.organization) + ", " +
      std::to_string(place.warehouse) + ", " + std::to_string(place.location) +
      ", " + std::to_string(material) + ", " + Quoted(type) + ", " +
      std::to_string(quantity) + ", " + Quoted(order_type) + ", " +
      std::to_string(order_id) + ", " + at + ")");
  // Read before the retally, whose own statement could change what LAST_INSERT_ID() returns.
  const int64_t id = LastID(db());
  db().Exec(testsupport::RetallyLedgerSQL(std::to_string(place.organization)));
  return id;
}

}  // namespace stocktest
