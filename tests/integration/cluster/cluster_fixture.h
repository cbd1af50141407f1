#pragma once

// The one cluster of a test executable (three Galera nodes, three server
// instances on them, the balancer), started before the first test and
// stopped after the last. Tests reach it through Cluster() only: every port
// and node comes from there.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_cluster.h"
#include "test_database.h"

namespace clustertest {

// The running cluster; nullptr when there is no test database (the tests
// then skip) or it did not start (the environment has failed).
testsupport::TestCluster* Cluster();

// The servers' database as node `node` holds it.
std::unique_ptr<testsupport::TestDatabase> NodeDatabase(int node);

// The administrator's session token, signed in through the balancer.
std::string AdminToken();

// Derived suites skip when there is no cluster.
class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Cluster() == nullptr) GTEST_SKIP() << "no cluster";
  }
};

}  // namespace clustertest
