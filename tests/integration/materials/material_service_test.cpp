// The material checks other services build on, against a real database.
#include <gtest/gtest.h>

#include <string>

#include "database/database.h"
#include "identity_fixture.h"
#include "service/material.h"

namespace {

using testsupport::TestDatabase;

// One database serves the whole suite. Each test creates its own organizations, which keeps its
// rows apart from those of the others.
class MaterialServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves db_ null, the sign by which SetUp skips each test.
    if (!TestDatabase::Available()) return;
    db_ = new TestDatabase("material_service");
    ASSERT_TRUE(database::Init(db_->Dsn()));
  }
  // Closes the service's database handle before the database object behind it goes. Deleting a
  // null db_ does nothing.
  static void TearDownTestSuite() {
    (void)database::Close();
    delete db_;
  }
  void SetUp() override {
    if (db_ == nullptr) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }

  // Inserts by SQL, so a test can give a material whatever status it needs without passing the
  // service's checks.
  static int64_t AddMaterial(int64_t organization, const std::string& code,
                             const std::string& status) {
    db_->Exec(
        "INSERT INTO materials (organization_id, material_code, name, spec, "
        "unit, status, version) VALUES (" +
        std::to_string(organization) + ", '" + code + "', 'n', '', '', '" +
        status + "', 1)");
    // LAST_INSERT_ID belongs to a connection, so this needs Exec and Scalar to run on the same
    // one.
    return std::stoll(*db_->Scalar("SELECT LAST_INSERT_ID()"));
  }

  static TestDatabase* db_;
};

TestDatabase* MaterialServiceTest::db_ = nullptr;

TEST_F(MaterialServiceTest, ExistsAndIsActiveAnswerWithoutErrorWhenAbsent) {
  int64_t organization = identitytest::CreateOrganization(*db_, "MS-A");
  int64_t other = identitytest::CreateOrganization(*db_, "MS-B");
  int64_t active = AddMaterial(organization, "A-1", "active");
  int64_t obsolete = AddMaterial(organization, "A-2", "obsolete");
  // A status in free text: the material exists, but only "active" counts as active.
  int64_t free_text = AddMaterial(organization, "A-3", "停用");
  service::MaterialService materials(database::DB());

  struct Case {
    int64_t organization;
    int64_t id;
    bool exists;
    bool is_active;
  } cases[] = {
      {organization, active, true, true},
      {organization, obsolete, true, false},
      {organization, free_text, true, false},
      {other, active, false, false},
      {organization, 0, false, false},
      {organization, -1, false, false},
  };
  for (const Case& c : cases) {
    auto exists = materials.Exists(c.organization, c.id);
    auto is_active = materials.IsActive(c.organization, c.id);
    // Tests that both calls gave an answer, not that the answer is true, and must precede the
    // dereferences below.
    ASSERT_TRUE(exists && is_active) << c.id;
    EXPECT_EQ(*exists, c.exists) << c.id;
    EXPECT_EQ(*is_active, c.is_active) << c.id;
    // An error would read as false here; the next test tells the two apart.
    EXPECT_EQ(materials.BelongsToCompany(c.organization, c.id).value_or(false),
              c.exists)
        << c.id;
  }
}

TEST_F(MaterialServiceTest, DatabaseFailuresAreErrorsNotAnswers) {
  int64_t organization = identitytest::CreateOrganization(*db_, "MS-C");
  int64_t id = AddMaterial(organization, "C-1", "active");
  service::MaterialService materials(database::DB());
  // Makes the queries fail. The name is restored before the checks, so the table is back whatever
  // their outcome.
  db_->Exec("RENAME TABLE materials TO materials_away");
  auto exists = materials.Exists(organization, id);
  auto is_active = materials.IsActive(organization, id);
  auto belongs = materials.BelongsToCompany(organization, id);
  db_->Exec("RENAME TABLE materials_away TO materials");
  // False here means that no value was returned. An answer of "does not exist" would hold a value
  // and fail the check.
  EXPECT_FALSE(exists);
  EXPECT_FALSE(is_active);
  EXPECT_FALSE(belongs);
}

}  // namespace
