// The organization check as a chain sees it: real HTTP and a real database,
// behind a probe route that reports what the middleware left in the context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "database/database.h"
#include "http/router.h"
#include "http/server.h"
#include "identity_fixture.h"
#include "middleware/auth.h"
#include "middleware/organization.h"
#include "repository/user.h"
#include "service/auth.h"
#include "service/organization_access.h"

namespace {

using identitytest::Bearer;
using identitytest::IsFailure;
using testsupport::HttpResponse;
using testsupport::TestDatabase;

// Compared as the failure message in the header test, so a change of wording in the middleware has
// to be made here too.
constexpr char kHeaderMessage[] =
    "请选择有效的公司（X-Organization-ID 必须为正整数）";

// One database, router, server and serving thread are built once and shared by the tests of this
// suite. A test that changes a role or renames a table must put it back before it ends, because
// the next test reads the same rows.
class OrganizationMiddlewareTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a test database server_ stays null, and SetUp turns that into a skip of each test.
    if (!TestDatabase::Available()) return;
    db_ = new TestDatabase("orgmiddleware");
    ASSERT_TRUE(database::Init(db_->Dsn()));
    auth_ = new service::AuthService(database::DB(), "middleware-test-key");
    access_ = new service::OrganizationAccessService(database::DB());

    // Ids chosen so that a zero-padded header can name one.
    db_->Exec(
        "INSERT INTO organizations (id, code, name) VALUES (7, 'MW-7', "
        "'Seven');"
        "INSERT INTO organizations (id, code, name) VALUES (8, 'MW-8', "
        "'Eight');"
        "INSERT INTO organizations (id, code, name, status) VALUES "
        "(9, 'MW-9', 'Nine', 'inactive')");
    // The member belongs to 7 and to the inactive 9 but not to 8, so the access cases cover both
    // an inactive organization and a missing membership.
    member_ = identitytest::CreateUser(*db_, "mw_member", "x");
    identitytest::AddMembership(*db_, member_, 7);
    identitytest::AddMembership(*db_, member_, 9);
    // No membership is added for this user, so a 200 for it has to come from the role.
    admin_ = identitytest::CreateUser(*db_, "mw_admin", "x", {"super_admin"});

    router_ = new http::Router;
    http::RouterGroup probe = router_->Group("/probe");
    // The order of the two Use calls matters: a request without a token must get its 401 even when
    // its organization header is bad as well.
    probe.Use(middleware::AuthMiddleware(*auth_, *access_));
    probe.Use(middleware::OrganizationMiddleware(*access_));
    // The body reads "<user> in <organization>", taken back from the context, so a test sees which
    // ids were stored and not just that the request got through.
    probe.GET("", [](http::Context& c) {
      c.Respond(200, "text/plain",
                std::to_string(middleware::GetCurrentUserID(c)) + " in " +
                    std::to_string(middleware::GetCurrentOrganizationID(c)));
    });
    // Port 0 lets the system pick a free port. Requests ask server_->port() for it, so Listen has
    // to succeed before the first one is sent.
    server_ = new http::Server(*router_, {.address = "127.0.0.1", .port = 0});
    ASSERT_TRUE(server_->Listen());
    serving_ = new std::thread([] { server_->Run(); });
  }

  static void TearDownTestSuite() {
    // Stop must come before join, which would otherwise wait on a Run that was never told to end.
    // The objects then go in reverse order of creation, the server before the router it uses and
    // the connection before the test database. The null checks cover a set-up that returned early.
    if (server_) server_->Stop();
    if (serving_) serving_->join();
    delete serving_;
    delete server_;
    delete router_;
    delete access_;
    delete auth_;
    (void)database::Close();
    delete db_;
  }

  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }

  // Loads the stored user and generates a token for it. A failed lookup or generation yields an
  // empty string, so the trouble shows up as an unexpected answer in the calling test.
  static std::string TokenOf(int64_t user_id) {
    auto user = repository::UserRepository(database::DB()).GetByID(user_id);
    if (!user) return "";
    return auth_->GenerateToken(*user).value_or("");
  }
  // No value sends no organization header at all, while an empty string sends the header with
  // nothing in it. The header test needs both.
  static HttpResponse Probe(int64_t user_id,
                            const std::optional<std::string>& organization) {
    testsupport::HeaderList headers = Bearer(TokenOf(user_id));
    if (organization) headers.emplace_back("X-Organization-ID", *organization);
    return testsupport::Request(server_->port(), "GET", "/probe", headers);
  }

  static TestDatabase* db_;
  static service::AuthService* auth_;
  static service::OrganizationAccessService* access_;
  static http::Router* router_;
  static http::Server* server_;
  static std::thread* serving_;
  static int64_t member_, admin_;
};

TestDatabase* OrganizationMiddlewareTest::db_ = nullptr;
service::AuthService* OrganizationMiddlewareTest::auth_ = nullptr;
service::OrganizationAccessService* OrganizationMiddlewareTest::access_ =
    nullptr;
http::Router* OrganizationMiddlewareTest::router_ = nullptr;
http::Server* OrganizationMiddlewareTest::server_ = nullptr;
std::thread* OrganizationMiddlewareTest::serving_ = nullptr;
int64_t OrganizationMiddlewareTest::member_ = 0;
int64_t OrganizationMiddlewareTest::admin_ = 0;

TEST_F(OrganizationMiddlewareTest, HeaderMustBeAPositiveASCIIDecimal) {
  // Besides absent and empty values, the list holds zero, signs, a trailing letter and a
  // full-width seven, which is a digit but not an ASCII one. The last value is above
  // 9223372036854775807, the largest signed 64-bit number, so it must be refused and not wrapped
  // or cut.
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("0"), std::optional<std::string>("-1"),
        std::optional<std::string>("+5"), std::optional<std::string>("5a"),
        std::optional<std::string>("７"),
        std::optional<std::string>("12345678901234567890")}) {
    EXPECT_TRUE(IsFailure(Probe(member_, value), 400, kHeaderMessage))
        << "'" << value.value_or("(absent)") << "'";
  }
  // Leading zeros and surrounding spaces are allowed. The body shows that all three spellings end
  // up as the number 7.
  for (const char* seven : {"7", "007", " 7 "}) {
    HttpResponse r = Probe(member_, seven);
    EXPECT_EQ(r.status, 200) << seven;
    EXPECT_EQ(r.body, std::to_string(member_) + " in 7") << seven;
  }
}

TEST_F(OrganizationMiddlewareTest, MembershipOrEnabledSuperAdminGrantsAccess) {
  struct Case {
    const char* name;
    int64_t user;
    const char* organization;
    int status;
  } cases[] = {
      {"member", member_, "7", 200},
      {"not a member", member_, "8", 403},
      {"member of an inactive one", member_, "9", 403},
      {"missing", member_, "4", 403},
      {"super admin anywhere active", admin_, "8", 200},
      {"super admin, inactive", admin_, "9", 403},
  };
  for (const Case& c : cases) {
    HttpResponse r = Probe(c.user, c.organization);
    // Every refusal in the table has the same message, so the answer does not tell a missing
    // organization from an inactive one or one the user does not belong to.
    if (c.status == 403) {
      EXPECT_TRUE(IsFailure(r, 403, "当前公司不可访问")) << c.name;
    } else {
      EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    }
  }

  // The role counts only while enabled, and is read on every request.
  db_->Exec("UPDATE roles SET enabled = FALSE WHERE code = 'super_admin'");
  EXPECT_TRUE(IsFailure(Probe(admin_, "8"), 403, "当前公司不可访问"));
  // Later tests share this role, so it is switched back on; the 200 that follows shows the change
  // works without a restart.
  db_->Exec("UPDATE roles SET enabled = TRUE WHERE code = 'super_admin'");
  EXPECT_EQ(Probe(admin_, "8").status, 200);
}

TEST_F(OrganizationMiddlewareTest, AuthenticationRunsFirst) {
  // A header of 0 would be a 400 on its own, so the 401 proves that authentication answered first.
  HttpResponse r = testsupport::Request(server_->port(), "GET", "/probe",
                                        {{"X-Organization-ID", "0"}});
  EXPECT_TRUE(IsFailure(r, 401, "missing authorization header"));
}

TEST_F(OrganizationMiddlewareTest, DatabaseFailuresAnswer500) {
  // The token is made once, before a table goes missing, so that the failure can only arise while
  // the request is handled. Probe would make a new token for each call.
  std::string token = TokenOf(member_);
  auto probe = [&] {
    testsupport::HeaderList headers = Bearer(token);
    headers.emplace_back("X-Organization-ID", "7");
    return testsupport::Request(server_->port(), "GET", "/probe", headers);
  };
  // A membership lookup that fails must answer 500, not the 403 of a user without membership. The
  // check is an EXPECT and not an ASSERT, so the table gets its name back even if it fails.
  db_->Exec("RENAME TABLE user_organizations TO user_organizations_away");
  EXPECT_TRUE(IsFailure(probe(), 500, "公司访问校验失败"));
  db_->Exec("RENAME TABLE user_organizations_away TO user_organizations");

  db_->Exec("RENAME TABLE user_roles TO user_roles_away");
  EXPECT_TRUE(IsFailure(probe(), 500, "用户权限加载失败"));
  db_->Exec("RENAME TABLE user_roles_away TO user_roles");
  // With both tables back the same token works again, so neither failure was remembered.
  EXPECT_EQ(probe().status, 200);
}

}  // namespace
