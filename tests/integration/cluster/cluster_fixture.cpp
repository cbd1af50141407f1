/*
 * Starts a three-node cluster once before the tests of the executable, keeps it in one file-level
 * pointer and drops it after the last test. NodeDatabase and AdminToken dereference that pointer,
 * so they may be called only once Cluster() is known to be non-null, which ClusterTest checks
 * first.
 */
#include "cluster_fixture.h"

#include <gtest/gtest.h>

#include "identity_fixture.h"

namespace clustertest {
namespace {

std::unique_ptr<testsupport::TestCluster> running;

}  // namespace

class ClusterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!testsupport::TestDatabase::Available()) return;
    auto cluster = std::make_unique<testsupport::TestCluster>(
        3, std::map<std::string, std::string>{
               {"JWT_SECRET", identitytest::kJwtSecret},
               {"DEFAULT_ADMIN_PASSWORD", identitytest::kAdminPassword},
               {"DEFAULT_USER_PASSWORD", identitytest::kUserPassword}});
    // On failure this returns before the move, so the half-started cluster is destroyed with the
    // local pointer and Cluster() stays null.
    ASSERT_TRUE(cluster->Start()) << cluster->output();
    running = std::move(cluster);
  }
  void TearDown() override { running.reset(); }
};

testsupport::TestCluster* Cluster() { return running.get(); }

std::unique_ptr<testsupport::TestDatabase> NodeDatabase(int node) {
  return testsupport::TestDatabase::Attach(Cluster()->node_server(node),
                                           Cluster()->database());
}

std::string AdminToken() {
  return identitytest::Login(Cluster()->balancer_port(), "admin",
                             identitytest::kAdminPassword);
}

}  // namespace clustertest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new clustertest::ClusterEnvironment);
  return RUN_ALL_TESTS();
}
