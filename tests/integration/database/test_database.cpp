/*
 * Creates a database with a name unique to this process, builds DSNs for it and opens each test's
 * pool on it. The environment's SetUp runs before the first test and keeps its admin pool, which
 * TearDown uses to drop the database again. Without WMS_TEST_DSN_BASE no database is created and
 * DatabaseTest skips its tests.
 */
#include "test_database.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace database::testing {
namespace {

const std::string& DatabaseName() {
  // Process id and random number keep parallel runs on one server apart: process 4242 drawing 0x1f
  // gets wms_dbtest_4242_0000001f. The static fixes the name, so creating, connecting and dropping
  // all agree on it.
  static const std::string name = fmt::format(
      "wms_dbtest_{}_{:08x}", getpid(), std::random_device()() & 0xffffffffu);
  return name;
}

// Creates this process's database before the first test and drops it after
// the last one.
class TestDatabaseEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!DsnBase()) return;
    // The base DSN names no database, as this one does not exist yet.
    util::Result<Pool> admin = Pool::Open(*DsnBase());
    ASSERT_TRUE(admin) << admin.error().text();
    util::Result<ExecResult> created = admin->Exec(
        fmt::format("CREATE DATABASE `{}` CHARACTER SET utf8mb4 COLLATE "
                    "utf8mb4_unicode_ci",
                    DatabaseName()));
    ASSERT_TRUE(created) << created.error().text();
    // Kept only after CREATE succeeded, so an empty admin_ tells TearDown that there is nothing to
    // drop.
    admin_ = std::move(*admin);
  }

  void TearDown() override {
    if (!admin_) return;
    util::Result<ExecResult> dropped =
        admin_->Exec(fmt::format("DROP DATABASE `{}`", DatabaseName()));
    EXPECT_TRUE(dropped) << dropped.error().text();
    admin_.reset();
  }

 private:
  std::optional<Pool> admin_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestDatabaseEnvironment);

}  // namespace

std::optional<std::string> DsnBase() {
  const char* base = std::getenv("WMS_TEST_DSN_BASE");
  if (base == nullptr || *base == '\0') return std::nullopt;
  return std::string(base);
}

std::string TestDsn(std::string_view params) {
  std::string dsn = *DsnBase() + DatabaseName();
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
  // ASSERT macros need a void function, so a failed open is thrown, which GoogleTest reports as a
  // failure of the running test.
  if (!pool) throw std::runtime_error(pool.error().text());
  return std::move(*pool);
}

}  // namespace database::testing
