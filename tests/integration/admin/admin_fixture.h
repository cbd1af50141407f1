#pragma once

// One database and one real server per test binary, shared by all its
// tests, with the start-up administrator signed in.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <string>

#include "identity_fixture.h"

namespace admintest {

class AdminTest : public ::testing::Test {
 public:
  // The server starts with the first test and stops after the last one.
  static void StopServer();

 protected:
  void SetUp() override;

  static testsupport::TestDatabase& db() { return *db_; }
  static int port() { return server_->port(); }

  static testsupport::HttpResponse Call(const std::string& token,
                                        const std::string& method,
                                        const std::string& target,
                                        const std::string& body = "");
  static testsupport::HttpResponse AsAdmin(const std::string& method,
                                           const std::string& target,
                                           const std::string& body = "") {
    return Call(admin_token_, method, target, body);
  }
  // The first column of the first row, as an integer.
  static int64_t Int(const std::string& sql);
  static int64_t RoleID(const std::string& code) {
    return Int("SELECT id FROM roles WHERE code = '" + code + "'");
  }

  static testsupport::TestDatabase* db_;
  static testsupport::ServerProcess* server_;
  static std::string admin_token_;
  static int64_t admin_id_;
};

// The JSON text of a list of ids: [1,2].
std::string IDList(const std::vector<int64_t>& ids);

}  // namespace admintest
