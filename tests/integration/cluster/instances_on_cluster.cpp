// The instances of the executable's cluster, each on its own Galera node;
// rows the tests write go to the first node.
#include "cluster_fixture.h"
#include "instances_fixture.h"

namespace instancestest {

void InstancesTest::SetUpTestSuite() {
  testsupport::TestCluster* cluster = clustertest::Cluster();
  if (cluster == nullptr) return;
  db_ = clustertest::NodeDatabase(1);
  for (int instance = 1; instance <= cluster->instances(); ++instance) {
    ports_.push_back(cluster->instance_port(instance));
  }
}

void InstancesTest::TearDownTestSuite() {
  ports_.clear();
  db_.reset();
}

}  // namespace instancestest
