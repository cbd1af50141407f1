// Warehouses and their locations over HTTP.
#include <string>

#include "master_data_fixture.h"

namespace masterdatatest {
namespace {

namespace json = boost::json;

// Drives warehouses and their locations over HTTP and confirms by SQL what was stored. An
// organization can hold one warehouse and a warehouse one location, so tests that store rows start
// from fresh organizations and create the warehouse before its location. The helpers assert the
// creations and hand on the ids from which later paths are built. The last two tests store nothing
// and check only how bad ids and plain members are refused.
class WarehouseTest : public MasterDataTest {
 protected:
  static json::object Named(const std::string& code) {
    return {{"code", code}, {"name", "Name " + code}};
  }
  // Usable once per organization: a second warehouse answers 409, and the status check in IDOf
  // then fails.
  static int64_t CreateWarehouse(int64_t organization,
                                 const std::string& code) {
    return IDOf(Admin(organization, "POST", "/api/warehouses", Named(code)));
  }
  static std::string LocationsPath(int64_t warehouse) {
    return "/api/warehouses/" + std::to_string(warehouse) + "/locations";
  }
  static int64_t CreateLocation(int64_t organization, int64_t warehouse,
                                const std::string& code) {
    return IDOf(
        Admin(organization, "POST", LocationsPath(warehouse), Named(code)));
  }
};

TEST_F(WarehouseTest, OneWarehouseWithOneLocationPerOrganization) {
  int64_t organization = NewOrganization();
  // The answer is a bare array without paging fields, and empty rather than null.
  EXPECT_EQ(Data(Admin(organization, "GET", "/api/warehouses")), json::array{});

  // The organization in the body must lose to the one in the header, and both ASCII and
  // ideographic spaces are trimmed.
  HttpResponse created = Admin(organization, "POST", "/api/warehouses",
                               json::object{{"code", " W1 "},
                                            {"name", "\u3000主仓 "},
                                            {"organization_id", org_b()}});
  json::value warehouse = Data(created, 201);
  EXPECT_EQ(identitytest::Body(created)["message"],
            "Warehouse created successfully");
  int64_t id = warehouse.at("id").as_int64();
  EXPECT_EQ(warehouse.at("organization_id"), organization);
  EXPECT_EQ(warehouse.at("code"), "W1");
  EXPECT_EQ(warehouse.at("name"), "主仓");
  EXPECT_EQ(warehouse.at("status"), "active");
  // A new warehouse answers null here, while the list further down answers an empty array.
  EXPECT_TRUE(warehouse.at("locations").is_null());

  // The code differs from W1, so the refusal is about the number of warehouses and not about a
  // duplicate code.
  EXPECT_TRUE(
      IsFailure(Admin(organization, "POST", "/api/warehouses", Named("W2")),
                409, "本公司已配置仓库，请维护现有仓库"));

  // Listed without locations as [].
  json::value listed = Data(Admin(organization, "GET", "/api/warehouses"));
  // Must stop the test on failure, because the next line reads the first element.
  ASSERT_EQ(listed.as_array().size(), 1u) << json::serialize(listed);
  EXPECT_EQ(listed.at(0).at("locations"), json::array{});

  // The warehouse comes from the path and the id is generated; both values in the body are
  // ignored.
  HttpResponse location = Admin(organization, "POST", LocationsPath(id),
                                json::object{{"code", " L1 "},
                                             {"name", "Shelf"},
                                             {"warehouse_id", 424242},
                                             {"id", 5}});
  json::value stored = Data(location, 201);
  EXPECT_EQ(identitytest::Body(location)["message"],
            "Location created successfully");
  int64_t location_id = stored.at("id").as_int64();
  EXPECT_NE(location_id, 5);
  EXPECT_EQ(stored, json::value(json::object{{"id", location_id},
                                             {"warehouse_id", id},
                                             {"code", "L1"},
                                             {"name", "Shelf"},
                                             {"status", "active"}}));
  EXPECT_TRUE(
      IsFailure(Admin(organization, "POST", LocationsPath(id), Named("L2")),
                409, "本仓库已配置库位，请维护现有库位"));

  listed = Data(Admin(organization, "GET", "/api/warehouses"));
  // The listed location must equal the answer to its creation in every field.
  EXPECT_EQ(listed.at(0).at("locations"), json::value(json::array{stored}));

  // Codes are per organization: another one may reuse them.
  int64_t other = NewOrganization();
  int64_t other_warehouse = CreateWarehouse(other, "W1");
  EXPECT_GT(CreateLocation(other, other_warehouse, "L1"), 0);
}

TEST_F(WarehouseTest, LocationsOnlyUnderTheOrganizationsWarehouse) {
  int64_t mine = NewOrganization();
  int64_t theirs = NewOrganization();
  // With a warehouse of its own, the organization is refused because of the warehouse in the path,
  // not because it has none.
  CreateWarehouse(mine, "W-MINE");
  int64_t foreign = CreateWarehouse(theirs, "W-THEIRS");
  // A foreign warehouse and one that does not exist get the same answer, so a caller learns
  // nothing about other organizations' ids.
  for (int64_t warehouse : {foreign, int64_t{987654321}}) {
    EXPECT_TRUE(
        IsFailure(Admin(mine, "POST", LocationsPath(warehouse), Named("L")),
                  400, "仓库不存在，可能已被删除或不属于当前组织"))
        << warehouse;
  }
  EXPECT_EQ(Column("SELECT COUNT(*) FROM warehouse_locations WHERE "
                   "warehouse_id = " +
                   std::to_string(foreign)),
            "0");
  // The blank code is reported although the warehouse is foreign too, so the texts are checked
  // before the warehouse is looked up.
  EXPECT_TRUE(IsFailure(Admin(mine, "POST", LocationsPath(foreign), Named(" ")),
                        400, "code and name are required"));
  EXPECT_TRUE(
      IsFailure(Admin(mine, "POST", "/api/warehouses/0/locations", Named("L")),
                400, "invalid id"));
}

TEST_F(WarehouseTest, UpdatesReachOnlyTheOrganizationsRows) {
  int64_t mine = NewOrganization();
  int64_t theirs = NewOrganization();
  int64_t warehouse = CreateWarehouse(mine, "W-UPD");
  int64_t location = CreateLocation(mine, warehouse, "L-UPD");
  int64_t foreign = CreateWarehouse(theirs, "W-FOREIGN");
  int64_t foreign_location = CreateLocation(theirs, foreign, "L-FOREIGN");
  std::string warehouse_path = "/api/warehouses/" + std::to_string(warehouse);

  json::object renamed{{"code", "NEW"}, {"name", " Renamed "}};
  json::value echoed = Data(Admin(mine, "PUT", warehouse_path, renamed));
  // The answer echoes the code sent, but the column read below still holds W-UPD: a code is not
  // changed by an update.
  EXPECT_EQ(echoed.at("code"), "NEW");
  EXPECT_EQ(echoed.at("name"), "Renamed");
  EXPECT_EQ(echoed.at("status"), "active");
  // Rewriting the same values still finds the row.
  EXPECT_EQ(Admin(mine, "PUT", warehouse_path, renamed).status, 200);
  EXPECT_EQ(Column("SELECT CONCAT(code, '|', name, '|', status) FROM "
                   "warehouses WHERE id = " +
                   std::to_string(warehouse)),
            "W-UPD|Renamed|active");

  // Foreign rows answer 404 here, unlike the 400 for adding a location under a foreign warehouse.
  EXPECT_TRUE(IsFailure(
      Admin(mine, "PUT", "/api/warehouses/" + std::to_string(foreign), renamed),
      404, kNotFound));

  // A location is matched by its id within the organization; the warehouse
  // in the path is not part of the match.
  std::string location_path = "/api/warehouses/" + std::to_string(foreign) +
                              "/locations/" + std::to_string(location);
  json::value updated = Data(Admin(
      mine, "PUT", location_path,
      json::object{{"code", "X"}, {"name", "Moved"}, {"status", "closed"}}));
  EXPECT_EQ(updated.at("id"), location);
  // The location stays in its own warehouse although the path named the foreign one, and its code
  // stays too.
  EXPECT_EQ(Column("SELECT CONCAT(warehouse_id, '|', code, '|', name, '|', "
                   "status) FROM warehouse_locations WHERE id = " +
                   std::to_string(location)),
            std::to_string(warehouse) + "|L-UPD|Moved|closed");

  // The reverse case: naming the organization's own warehouse in the path gives no access to a
  // foreign location.
  EXPECT_TRUE(
      IsFailure(Admin(mine, "PUT",
                      "/api/warehouses/" + std::to_string(warehouse) +
                          "/locations/" + std::to_string(foreign_location),
                      renamed),
                404, kNotFound));
  // Still the name that Named built at creation, so the refused update wrote nothing.
  EXPECT_EQ(Column("SELECT name FROM warehouse_locations WHERE id = " +
                   std::to_string(foreign_location)),
            "Name L-FOREIGN");
}

TEST_F(WarehouseTest, PathIdsAreCheckedInOrder) {
  // The warehouse id is checked first: with x and y both unreadable, the message is about the
  // warehouse. Zero and negative numbers are as invalid as text. Location ids have a message of
  // their own, reached once the warehouse id is a positive number.
  const std::pair<std::string, std::string> cases[] = {
      {"/api/warehouses/1/locations/abc", "invalid location id"},
      {"/api/warehouses/1/locations/0", "invalid location id"},
      {"/api/warehouses/0/locations/5", "invalid id"},
      {"/api/warehouses/x/locations/y", "invalid id"},
      {"/api/warehouses/-2", "invalid id"},
  };
  for (const auto& [path, message] : cases) {
    EXPECT_TRUE(
        IsFailure(Admin(org_a(), "PUT", path, Named("N")), 400, message))
        << path;
  }
}

TEST_F(WarehouseTest, AdministratorsOnly) {
  // Even reading needs an administrator here, although the member belongs to org_a.
  for (const char* method : {"GET", "POST"}) {
    EXPECT_TRUE(IsFailure(
        Call(member(), org_a(), method, "/api/warehouses", Named("W")), 403,
        "admin access required"))
        << method;
  }
}

}  // namespace
}  // namespace masterdatatest
