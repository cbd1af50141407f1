/*
 * Starts one database and one server process for the whole test program and lets the tests reach
 * them through static helpers. A global environment builds the shared state before the first test
 * and deletes it after the last. Without a test database the shared pointer stays null and the
 * tests skip; the accessors dereference it unchecked, so they must not be used before the
 * fixture's SetUp has passed. Requests pass from Admin through Call to CallRaw, which sets the
 * headers and sends them, and Data and IDOf unpack the replies.
 */
#include "master_data_fixture.h"

#include <atomic>
#include <memory>

#include "server_process.h"

namespace masterdatatest {
namespace {

using testsupport::ServerProcess;
using testsupport::TestDatabase;

// Member order matters: members are destroyed in reverse, so the server goes away before the
// database it is using.
struct Shared {
  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<ServerProcess> server;
  int64_t org_a = 0;
  int64_t org_b = 0;
  std::string admin_token;
  std::string member_token;
  std::string workdir;
};

constexpr char kMemberName[] = "md_member";

Shared* shared = nullptr;
std::atomic<int> unique_counter{0};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!TestDatabase::Available()) return;
    // Built in a local owner and published at the end. If a step fails halfway, the partial state
    // is freed and shared stays null.
    auto state = std::make_unique<Shared>();
    state->db = std::make_unique<TestDatabase>("masterdata");
    TestDatabase& db = *state->db;
    state->org_a = identitytest::CreateOrganization(db, "MD-A");
    state->org_b = identitytest::CreateOrganization(db, "MD-B");
    // Despite the role's name, this is the account without administrator rights: the tests expect
    // 403 for its writes to master data.
    int64_t member = identitytest::CreateUser(db, kMemberName, "member-pass-1",
                                              {"warehouse_admin"});
    // Membership is given in org A alone, so calls by this user to org B can serve as the refused
    // case.
    identitytest::AddMembership(db, member, state->org_a, true);

    testsupport::ServerSettings settings = identitytest::ServerSettingsFor(db);
    state->workdir = testsupport::MakeTempDir("masterdata");
    settings.workdir = state->workdir;
    state->server = std::make_unique<ServerProcess>(settings);
    // A fatal assertion returns from SetUp here, before the logins that need a running server, and
    // shows the server's error output.
    ASSERT_TRUE(state->server->WaitReady()) << state->server->Stderr();
    int port = state->server->port();
    state->admin_token =
        identitytest::Login(port, "admin", identitytest::kAdminPassword);
    state->member_token =
        identitytest::Login(port, kMemberName, "member-pass-1");
    shared = state.release();
  }

  void TearDown() override {
    delete shared;
    shared = nullptr;
  }
};

// Runs during static initialization, before the tests start. GoogleTest takes ownership of the
// environment, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

void MasterDataTest::SetUp() {
  // Skipping in SetUp keeps the test body from running, and with it any use of the null pointer.
  if (shared == nullptr) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
}

TestDatabase& MasterDataTest::db() { return *shared->db; }
int64_t MasterDataTest::org_a() { return shared->org_a; }
int64_t MasterDataTest::org_b() { return shared->org_b; }
const std::string& MasterDataTest::admin() { return shared->admin_token; }
const std::string& MasterDataTest::member() { return shared->member_token; }
const std::string& MasterDataTest::member_name() {
  static const std::string name = kMemberName;
  return name;
}
const std::string& MasterDataTest::workdir() { return shared->workdir; }
int MasterDataTest::port() { return shared->server->port(); }
std::string MasterDataTest::ServerLog() { return shared->server->Stderr(); }

int64_t MasterDataTest::NewOrganization() {
  // No membership is added; the administrator can work in the new organization without one.
  return identitytest::CreateOrganization(db(), Unique("MD-ORG"));
}

std::string MasterDataTest::Unique(const std::string& stem) {
  // One counter serves all stems, so two tests that use the same stem still get different codes,
  // for example CAT-1 and CAT-2.
  return stem + "-" + std::to_string(++unique_counter);
}

HttpResponse MasterDataTest::CallRaw(const std::string& token,
                                     std::optional<int64_t> organization,
                                     const std::string& method,
                                     const std::string& target,
                                     const std::string& body) {
  testsupport::HeaderList headers = identitytest::Bearer(token);
  if (organization) {
    headers.emplace_back("X-Organization-ID", std::to_string(*organization));
  }
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  return testsupport::Request(port(), method, target, headers, body);
}

HttpResponse MasterDataTest::Call(const std::string& token,
                                  std::optional<int64_t> organization,
                                  const std::string& method,
                                  const std::string& target,
                                  const boost::json::value& body) {
  // Null means no body and no Content-Type header; an empty object is still sent as {}.
  return CallRaw(token, organization, method, target,
                 body.is_null() ? std::string() : boost::json::serialize(body));
}

HttpResponse MasterDataTest::Admin(int64_t organization,
                                   const std::string& method,
                                   const std::string& target,
                                   const boost::json::value& body) {
  return Call(admin(), organization, method, target, body);
}

boost::json::value MasterDataTest::Data(const HttpResponse& response,
                                        int status) {
  // A non-fatal check, since fatal ones cannot be used in a function that returns a value.
  // Execution goes on after a mismatch.
  EXPECT_EQ(response.status, status) << response.body;
  boost::json::object body = identitytest::Body(response);
  EXPECT_EQ(body["code"], 0) << response.body;
  // Indexing a missing key inserts null, so a reply without data gives null instead of throwing.
  return body["data"];
}

int64_t MasterDataTest::IDOf(const HttpResponse& response, int status) {
  boost::json::value data = Data(response, status);
  // Guards the lookup below, which would throw on an error reply. Callers see 0 instead.
  if (!data.is_object() || !data.as_object().contains("id")) return 0;
  return data.at("id").as_int64();
}

}  // namespace masterdatatest
