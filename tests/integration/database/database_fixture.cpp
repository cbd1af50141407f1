/*
 * Gives each test a pool on a database that exists for the whole run. A global environment creates
 * the database when WMS_TEST_DSN_BASE is set, TestDsn joins the base, its name and the parameters,
 * and DatabaseTest opens a pool from that. TestDsn dereferences both the base and the shared
 * database, so it may be called only between the environment's SetUp and TearDown and with a
 * server configured.
 */
#include "database_fixture.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>

#include "test_database.h"

namespace database::testing {
namespace {

// This process's database: created, without a schema, before the first test
// and dropped after the last one.
std::optional<testsupport::TestDatabase>& SharedDatabase() {
  static std::optional<testsupport::TestDatabase> database;
  return database;
}

class TestDatabaseEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (DsnBase()) SharedDatabase().emplace("dbtest", /*load_schema=*/false);
  }
  void TearDown() override { SharedDatabase().reset(); }
};

// The initializer registers the environment during static initialization, ahead of RUN_ALL_TESTS.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestDatabaseEnvironment);

}  // namespace

std::optional<std::string> DsnBase() {
  const char* base = std::getenv("WMS_TEST_DSN_BASE");
  if (base == nullptr || *base == '\0') return std::nullopt;
  return std::string(base);
}

std::string TestDsn(std::string_view params) {
  std::string dsn = *DsnBase() + SharedDatabase()->name();
  if (!params.empty()) dsn += fmt::format("?{}", params);
  return dsn;
}

void DatabaseTest::SetUp() {
  if (!DsnBase()) {
    GTEST_SKIP() << "WMS_TEST_DSN_BASE is not set (e.g. "
                    "root@tcp(127.0.0.1:3311)/); no database server to test "
                    "against";
  }
  pool_ = OpenPool(kDefaultParams);
}

Pool DatabaseTest::OpenPool(std::string_view params, PoolLimits limits) {
  util::Result<Pool> pool = Pool::Open(TestDsn(params), limits);
  if (!pool) throw std::runtime_error(pool.error().text());
  return std::move(*pool);
}

}  // namespace database::testing
