/*
 * Sets up the records the material tests start from and wraps the requests they repeat. A test
 * usually takes a subcategory from NewCategories, puts it in a MaterialBody and sends that with
 * Created, whose id then serves MaterialPath and Get. These requests go through the API as an
 * administrator, so the server's own rules apply to the data. AddBalance is the exception: it
 * writes to the database directly and then refreshes the tallies that depend on it. The only state
 * kept here is the location counter.
 */
#include "material_fixture.h"

#include <atomic>

#include "category_stock_tallies.h"

namespace materialtest {
namespace {

// Balances of one material need distinct locations.
std::atomic<int64_t> next_location{1};

}  // namespace

MaterialTest::Categories MaterialTest::NewCategories(int64_t organization) {
  Categories categories;
  categories.top =
      IDOf(Admin(organization, "POST", "/api/material-categories",
                 json::object{{"code", Unique("TOP")}, {"name", "原料"}}));
  // Comes second because parent_id needs the id of the top category.
  categories.sub = IDOf(Admin(organization, "POST", "/api/material-categories",
                              json::object{{"code", Unique("SUB")},
                                           {"name", "钢材"},
                                           {"parent_id", categories.top}}));
  return categories;
}

int64_t MaterialTest::NewUnit(int64_t organization) {
  return IDOf(Admin(organization, "POST", "/api/units",
                    json::object{{"code", Unique("U")}, {"name", "个"}}));
}

int64_t MaterialTest::NewRule(int64_t organization, int64_t category,
                              const std::string& prefix, int length,
                              int64_t next) {
  return IDOf(Admin(organization, "POST", "/api/code-rules",
                    json::object{{"category_id", category},
                                 {"prefix", prefix},
                                 {"sequence_length", length},
                                 {"next_sequence", next}}));
}

std::string MaterialTest::Preview(int64_t organization, int64_t category) {
  json::value next = Data(
      Admin(organization, "GET",
            "/api/code-rules/next?category_id=" + std::to_string(category)));
  return std::string(next.at("code").as_string());
}

json::object MaterialTest::MaterialBody(int64_t category,
                                        const std::string& code,
                                        const std::string& name) {
  return {{"material_code", code}, {"name", name}, {"category_id", category}};
}

HttpResponse MaterialTest::CreateMaterial(int64_t organization,
                                          const json::object& body) {
  return Admin(organization, "POST", "/api/materials", body);
}

json::object MaterialTest::Created(int64_t organization,
                                   const json::object& body) {
  // Anything but a 201 with an object ends as an empty object. A caller that goes on to read its
  // id with as_int64 then throws and does not continue with a made-up id.
  json::value data = Data(CreateMaterial(organization, body), 201);
  return data.is_object() ? data.as_object() : json::object();
}

std::string MaterialTest::MaterialPath(int64_t id, const std::string& suffix) {
  // For example, id 7 with "/obsolete" gives /api/materials/7/obsolete.
  return "/api/materials/" + std::to_string(id) + suffix;
}

json::object MaterialTest::Get(int64_t organization, int64_t id) {
  json::value data = Data(Admin(organization, "GET", MaterialPath(id)));
  return data.is_object() ? data.as_object() : json::object();
}

void MaterialTest::ExpectRefused(const std::vector<Refusal>& refusals,
                                 const std::string& method) {
  for (const Refusal& r : refusals) {
    // A mismatch does not end the loop, so every refusal is tried, and the method and path in the
    // message tell which one failed.
    EXPECT_TRUE(identitytest::IsFailure(Admin(r.organization, method, r.path),
                                        r.status, r.message))
        << method << " " << r.path;
  }
}

void MaterialTest::AddBalance(int64_t organization, int64_t material,
                              const std::string& on_hand,
                              const std::string& reserved) {
  // The amounts are pasted into the statement as they are, so they must be SQL numbers such as
  // "1". The counter moves on with each call, which lets one material have several balances
  // although the warehouse is always 1.
  db().Exec(
      "INSERT INTO inventory_balances (organization_id, warehouse_id, "
      "location_id, material_id, on_hand, reserved) VALUES (" +
      std::to_string(organization) + ", 1, " + std::to_string(next_location++) +
      ", " + std::to_string(material) + ", " + on_hand + ", " + reserved + ")");
  // The row went in past the server, so the organization's category tallies are recomputed here,
  // after the insert so that they include it.
  db().Exec(testsupport::RetallyCategoryStockSQL(std::to_string(organization)));
}

}  // namespace materialtest
