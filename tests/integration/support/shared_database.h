#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/database.h"
#include "test_database.h"

namespace testsupport {

// One database per suite, opened as this process's database pool, for
// suites that run server code in the test process. A suite derives with
// itself as the parameter and calls OpenDatabase from its SetUpTestSuite.
// Without a test database every test is skipped.
template <typename Suite>
class SharedDatabaseTest : public ::testing::Test {
 protected:
  // The suite's database, or nullptr when no test server is configured.
  // `prepare` runs before the pool opens.
  template <typename Prepare>
  static TestDatabase* OpenDatabase(const std::string& label,
                                    Prepare&& prepare) {
    if (!TestDatabase::Available()) return nullptr;
    db_ = std::make_unique<TestDatabase>(label);
    prepare(*db_);
    if (!database::Init(db_->Dsn())) {
      ADD_FAILURE() << "cannot open " << db_->Dsn();
      db_.reset();
    }
    return db_.get();
  }
  static TestDatabase* OpenDatabase(const std::string& label) {
    return OpenDatabase(label, [](TestDatabase&) {});
  }

  static void TearDownTestSuite() {
    (void)database::Close();
    db_.reset();
  }

  void SetUp() override {
    if (db_ == nullptr) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }

  static inline std::unique_ptr<TestDatabase> db_;
};

}  // namespace testsupport
