#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server_process.h"
#include "test_database.h"

namespace testsupport {

// One database and one real server shared by every test of a suite. A suite
// derives with itself as the parameter, so each suite has its own pair, and
// from its SetUpTestSuite opens the database, adds fixture rows and starts
// the server. Without a test database every test is skipped.
template <typename Suite>
class SharedServerTest : public ::testing::Test {
 protected:
  // The suite's database, or nullptr when no test server is configured.
  static TestDatabase* OpenDatabase(const std::string& label) {
    if (!TestDatabase::Available()) return nullptr;
    db_ = std::make_unique<TestDatabase>(label);
    return db_.get();
  }

  static void StartServer(ServerSettings settings) {
    server_ = std::make_unique<ServerProcess>(std::move(settings));
    ASSERT_TRUE(server_->WaitReady()) << server_->Stderr();
  }

  static void TearDownTestSuite() {
    server_.reset();
    db_.reset();
  }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }

  static int port() { return server_->port(); }

  static inline std::unique_ptr<TestDatabase> db_;
  static inline std::unique_ptr<ServerProcess> server_;
};

}  // namespace testsupport
