#pragma once

// Three server instances on one database. The tests address instances only
// through ports() and db(): instances_on_processes.cpp starts server
// processes on one test database, the cluster tests give them their
// cluster's instances and first node.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http_client.h"
#include "server_process.h"
#include "test_database.h"

namespace instancestest {

namespace json = boost::json;

class InstancesTest : public ::testing::Test {
 protected:
  static constexpr int kInstances = 3;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The base port of each instance; every test uses at least three.
  static const std::vector<int>& ports() { return ports_; }
  static testsupport::TestDatabase& db() { return *db_; }

  // The bootstrap administrator's token, signed in on `port`.
  static std::string AdminToken(int port);
  // An organization with a usable warehouse and one material:
  // {organization, material}.
  static std::pair<int64_t, int64_t> StockOrganization(const std::string& code);
  // A call as `token` in the organization.
  static testsupport::HttpResponse Call(int port, const std::string& token,
                                        int64_t organization,
                                        const std::string& method,
                                        const std::string& target,
                                        const json::value& body = nullptr);

 private:
  static inline std::unique_ptr<testsupport::TestDatabase> db_;
  static inline std::vector<int> ports_;
};

}  // namespace instancestest
