/*
 * Builds the test database and starts the server in the first SetUp that finds none, then keeps
 * both for the tests that follow, so rows one test writes stay visible to later ones. Requests and
 * SQL helpers rely on the static pointers SetUp fills. A global environment stops both after the
 * last test.
 */
#include "admin_fixture.h"

namespace admintest {

testsupport::TestDatabase* AdminTest::db_ = nullptr;
testsupport::ServerProcess* AdminTest::server_ = nullptr;
std::string AdminTest::admin_token_;
int64_t AdminTest::admin_id_ = 0;

namespace {

class ServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { AdminTest::StopServer(); }
};

// googletest owns the registered environment and deletes it. Registration must happen before the
// tests run, hence the namespace-scope initializer.
[[maybe_unused]] const ::testing::Environment* const kServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

void AdminTest::SetUp() {
  if (!testsupport::TestDatabase::Available()) {
    GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }
  if (db_ == nullptr) {
    db_ = new testsupport::TestDatabase("admin");
    server_ =
        new testsupport::ServerProcess(identitytest::ServerSettingsFor(*db_));
    ASSERT_TRUE(server_->WaitReady()) << server_->Stderr();
    admin_token_ =
        identitytest::Login(port(), "admin", identitytest::kAdminPassword);
    admin_id_ = Int("SELECT id FROM users WHERE username = 'admin'");
  }
  // Checked before every test: if the first start failed, db_ is already set, nothing is retried,
  // and later tests stop here.
  ASSERT_FALSE(admin_token_.empty()) << "the administrator cannot sign in";
}

void AdminTest::StopServer() {
  // The server goes first because it runs on this database.
  delete server_;
  delete db_;
  server_ = nullptr;
  db_ = nullptr;
}

testsupport::HttpResponse AdminTest::Call(const std::string& token,
                                          const std::string& method,
                                          const std::string& target,
                                          const std::string& body) {
  testsupport::HeaderList headers = identitytest::Bearer(token);
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  return testsupport::Request(port(), method, target, headers, body);
}

int64_t AdminTest::Int(const std::string& sql) {
  std::optional<std::string> value = db_->Scalar(sql);
  if (!value) {
    ADD_FAILURE() << "no value: " << sql;
    return 0;
  }
  return std::stoll(*value);
}

std::string IDList(const std::vector<int64_t>& ids) {
  std::string text = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(ids[i]);
  }
  return text + "]";
}

}  // namespace admintest
