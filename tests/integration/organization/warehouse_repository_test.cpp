// Folding warehouses with their locations, and the single-warehouse summary.
#include <gtest/gtest.h>

#include <string>

#include "identity_fixture.h"
#include "json/writer.h"
#include "repository/warehouse.h"
#include "shared_database.h"

namespace {

using testsupport::TestDatabase;

// Each test creates its own organizations in the shared database, with codes no other test here
// uses, and so needs no clean-up.
class WarehouseRepositoryTest
    : public testsupport::SharedDatabaseTest<WarehouseRepositoryTest> {
 protected:
  static void SetUpTestSuite() {
    // The hook goes along because the tests below store two or three warehouses under one
    // organization.
    OpenDatabase("warehouse", identitytest::AllowDuplicateWarehouses);
  }

  // The name is always "Shelf " plus the code. The code is pasted into the SQL text as it stands,
  // so it must not contain a quote.
  static void AddLocation(int64_t warehouse, const std::string& code) {
    db_->Exec(
        "INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (" +
        std::to_string(warehouse) + ", '" + code + "', 'Shelf " + code + "')");
  }

  // Each call builds a new repository on the shared connection, so it may only be used once
  // OpenDatabase has run.
  static repository::WarehouseRepository repo() {
    return repository::WarehouseRepository(database::DB());
  }
};

TEST_F(WarehouseRepositoryTest, ListFoldsLocationsIntoWarehousesInCodeOrder) {
  int64_t org = identitytest::CreateOrganization(*db_, "WR-FOLD");
  // Rows go in as WH-B, WH-A, WH-C, and the locations of WH-A as L2, L1. Insertion order therefore
  // differs from code order on both levels, and a missing sort on either one fails the test.
  int64_t second =
      identitytest::CreateWarehouse(*db_, org, "WH-B", std::string("L0"));
  int64_t first =
      identitytest::CreateWarehouse(*db_, org, "WH-A", std::nullopt);
  AddLocation(first, "L2");
  AddLocation(first, "L1");
  // A warehouse without locations must still be listed; a plain inner join with the locations
  // would drop it.
  int64_t empty =
      identitytest::CreateWarehouse(*db_, org, "WH-C", std::nullopt);
  // This foreign warehouse has the lowest code of all, so a missing organization filter would put
  // it at the head of the list and change the size.
  identitytest::CreateWarehouse(
      *db_, identitytest::CreateOrganization(*db_, "WR-OTHER"), "WH-0",
      std::string("L9"));

  auto warehouses = repo().List(org);
  ASSERT_TRUE(warehouses) << warehouses.error().text();
  ASSERT_EQ(warehouses->size(), 3u);
  const auto& a = (*warehouses)[0];
  EXPECT_EQ(a.ID, first);
  EXPECT_EQ(a.OrganizationID, org);
  ASSERT_EQ(a.Locations->size(), 2u);
  EXPECT_EQ((*a.Locations)[0].Code, "L1");
  EXPECT_EQ((*a.Locations)[1].Code, "L2");
  EXPECT_EQ((*a.Locations)[1].WarehouseID, first);
  EXPECT_EQ((*warehouses)[1].ID, second);
  EXPECT_EQ((*warehouses)[1].Locations->size(), 1u);
  EXPECT_EQ((*warehouses)[2].ID, empty);
  // Comparing the whole text fixes the field order too, and shows that no locations are written as
  // an empty array and not as null.
  EXPECT_EQ(json::Encode((*warehouses)[2]),
            R"({"id":)" + std::to_string(empty) + R"(,"organization_id":)" +
                std::to_string(org) +
                R"(,"code":"WH-C","name":"Store WH-C","status":"active",)"
                R"("locations":[]})");

  // An organization without warehouses is a success with an empty list, not an error.
  auto none = repo().List(identitytest::CreateOrganization(*db_, "WR-NONE"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(WarehouseRepositoryTest, SummaryNamesTheSingleWarehouseOrRefuses) {
  int64_t none = identitytest::CreateOrganization(*db_, "WR-S0");
  // The result has two layers: the outer one says whether the lookup worked, the inner one whether
  // there is a warehouse. No warehouse is thus a success holding nothing.
  auto absent = repo().Summary(none);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());

  int64_t unshelved = identitytest::CreateOrganization(*db_, "WR-S1");
  int64_t bare =
      identitytest::CreateWarehouse(*db_, unshelved, "WH-S1", std::nullopt);
  auto without_location = repo().Summary(unshelved);
  ASSERT_TRUE(without_location && *without_location);
  // Here a missing location is written as null, unlike the empty array in the list, because a
  // summary has room for one location at most.
  EXPECT_EQ(json::Encode(**without_location),
            R"({"id":)" + std::to_string(bare) +
                R"(,"name":"Store WH-S1","status":"active","location":null})");

  // Statuses are reported as stored, not judged.
  int64_t closed = identitytest::CreateOrganization(*db_, "WR-S2");
  int64_t shut =
      identitytest::CreateWarehouse(*db_, closed, "WH-S2", std::string("LS2"));
  db_->Exec("UPDATE warehouses SET status = 'closed' WHERE id = " +
            std::to_string(shut));
  auto single = repo().Summary(closed);
  ASSERT_TRUE(single && *single);
  EXPECT_EQ((*single)->Status, "closed");
  // The warehouse being closed does not hide its location.
  ASSERT_TRUE((*single)->Location);
  EXPECT_EQ((*single)->Location->Name, "Shelf LS2");

  int64_t two_shelves = identitytest::CreateOrganization(*db_, "WR-S3");
  // CreateWarehouse stores LS3a and AddLocation adds LS3b to the same warehouse. With two
  // candidates the summary must fail and not pick one.
  AddLocation(identitytest::CreateWarehouse(*db_, two_shelves, "WH-S3",
                                            std::string("LS3a")),
              "LS3b");
  auto shelves = repo().Summary(two_shelves);
  ASSERT_FALSE(shelves);
  EXPECT_TRUE(shelves.error().Is(repository::ErrLocationNotUnique));
  EXPECT_EQ(shelves.error().text(), "公司库位配置不唯一");

  // Neither warehouse has a location, so only the number of warehouses can cause this refusal, and
  // it carries an error of its own.
  int64_t two_stores = identitytest::CreateOrganization(*db_, "WR-S4");
  identitytest::CreateWarehouse(*db_, two_stores, "WH-S4a", std::nullopt);
  identitytest::CreateWarehouse(*db_, two_stores, "WH-S4b", std::nullopt);
  auto stores = repo().Summary(two_stores);
  ASSERT_FALSE(stores);
  EXPECT_TRUE(stores.error().Is(repository::ErrWarehouseNotUnique));
  EXPECT_EQ(stores.error().text(), "公司仓库配置不唯一");
}

}  // namespace
