// The instances as server processes on one test database.
#include "identity_fixture.h"
#include "instances_fixture.h"

namespace instancestest {
namespace {

std::vector<std::unique_ptr<testsupport::ServerProcess>> servers;

}  // namespace

// Without a database ports_ stays empty, which makes SetUp skip every test.
void InstancesTest::SetUpTestSuite() {
  if (!testsupport::TestDatabase::Available()) return;
  db_ = std::make_unique<testsupport::TestDatabase>("instances");
  // All servers are created before the first wait, so their start-up times overlap.
  for (int i = 0; i < kInstances; ++i) {
    servers.push_back(std::make_unique<testsupport::ServerProcess>(
        identitytest::ServerSettingsFor(*db_)));
  }
  for (const auto& server : servers) {
    ASSERT_TRUE(server->WaitReady()) << server->Stderr();
    ports_.push_back(server->port());
  }
}

void InstancesTest::TearDownTestSuite() {
  // The servers go before the database they work on is released.
  servers.clear();
  ports_.clear();
  db_.reset();
}

}  // namespace instancestest
