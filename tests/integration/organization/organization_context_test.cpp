// Listing and switching organizations, against the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity_fixture.h"
#include "shared_server.h"

namespace {

using identitytest::Bearer;
using identitytest::Body;
using identitytest::IsFailure;
using identitytest::Keys;
using testsupport::HttpResponse;
using testsupport::Request;
using testsupport::ServerProcess;
using testsupport::TestDatabase;

// Drives the endpoints that list a user's organizations and switch between them, checking the
// replies and the audit rows that switches leave. The suite setup fills one database, starts one
// server on it and logs in three users, and the tests share those ids and tokens. IDsOf keeps the
// reply's order, so comparisons with it check sorting as well as content. Because the database is
// shared, tests compare audit counts before and after or filter by actor, and a test that changes
// the warehouses has to undo it.
std::vector<int64_t> IDsOf(const boost::json::value& organizations) {
  std::vector<int64_t> ids;
  for (const auto& organization : organizations.as_array()) {
    ids.push_back(organization.at("id").as_int64());
  }
  return ids;
}

class OrganizationContextTest
    : public testsupport::SharedServerTest<OrganizationContextTest> {
 protected:
  // Builds five organizations that differ in one respect: stocked_ has a warehouse with a
  // location, bare_ has no warehouse, closed_ is suspended, unshelved_ has a warehouse without a
  // location, and foreign_ is one the member does not belong to.
  static void SetUpTestSuite() {
    TestDatabase* opened = OpenDatabase("orgcontext");
    // Without a database there is nothing to fill and no server to start.
    if (opened == nullptr) return;
    TestDatabase& db = *opened;
    identitytest::AllowDuplicateWarehouses(db);
    stocked_ = identitytest::CreateOrganization(db, "CTX-A");
    bare_ = identitytest::CreateOrganization(db, "CTX-B");
    closed_ = identitytest::CreateOrganization(db, "CTX-C", "suspended");
    unshelved_ = identitytest::CreateOrganization(db, "CTX-D");
    foreign_ = identitytest::CreateOrganization(db, "CTX-E");
    warehouse_ =
        identitytest::CreateWarehouse(db, stocked_, "W-A", std::string("L-A"));
    identitytest::CreateWarehouse(db, unshelved_, "W-D", std::nullopt);
    member_ = identitytest::CreateUser(db, "ctx_member", "member-pass-1",
                                       {"warehouse_admin"});
    // The member joins all but foreign_, including the suspended one, so its absence from the list
    // must come from its status. The last argument marks stocked_ as the default.
    for (int64_t organization : {stocked_, bare_, closed_, unshelved_}) {
      identitytest::AddMembership(db, member_, organization,
                                  organization == stocked_);
    }
    // This user has neither a role nor a membership, which gives the empty list and a refusal on
    // switching.
    identitytest::CreateUser(db, "ctx_loner", "loner-pass-1");

    StartServer(identitytest::ServerSettingsFor(db));
    // The logins below need a running server, so a failed start ends the setup here.
    if (HasFatalFailure()) return;
    member_token_ = identitytest::Login(port(), "ctx_member", "member-pass-1");
    loner_token_ = identitytest::Login(port(), "ctx_loner", "loner-pass-1");
    admin_token_ =
        identitytest::Login(port(), "admin", identitytest::kAdminPassword);
  }

  static HttpResponse List(const std::string& token) {
    return Request(port(), "GET", "/api/auth/organizations", Bearer(token));
  }
  // Takes the body as raw text so that tests can send missing fields and invalid JSON.
  static HttpResponse Switch(const std::string& token,
                             const std::string& body) {
    testsupport::HeaderList headers = Bearer(token);
    headers.emplace_back("Content-Type", "application/json");
    return Request(port(), "POST", "/api/auth/organization-context", headers,
                   body);
  }
  // The count stays a string because it is merely compared for equality.
  static std::string AuditCount() {
    return *db_->Scalar("SELECT COUNT(*) FROM organization_audit_logs");
  }
  // The warehouse of CTX-A as the API writes it.
  static boost::json::value StockedWarehouse() {
    // The location's id is not kept by the setup, so it is looked up by its code. The code is
    // matched exactly, which keeps L-A2 out of the result.
    int64_t location = std::stoll(
        *db_->Scalar("SELECT id FROM warehouse_locations WHERE code = 'L-A'"));
    return boost::json::object{
        {"id", warehouse_},
        {"name", "Store W-A"},
        {"status", "active"},
        {"location",
         {{"id", location}, {"name", "Shelf L-A"}, {"status", "active"}}}};
  }

  // GoogleTest makes a new fixture object per test, so values from the suite setup have to be
  // static.
  static int64_t stocked_, bare_, closed_, unshelved_, foreign_, warehouse_;
  static int64_t member_;
  static std::string member_token_, loner_token_, admin_token_;
};

int64_t OrganizationContextTest::stocked_ = 0;
int64_t OrganizationContextTest::bare_ = 0;
int64_t OrganizationContextTest::closed_ = 0;
int64_t OrganizationContextTest::unshelved_ = 0;
int64_t OrganizationContextTest::foreign_ = 0;
int64_t OrganizationContextTest::warehouse_ = 0;
int64_t OrganizationContextTest::member_ = 0;
std::string OrganizationContextTest::member_token_;
std::string OrganizationContextTest::loner_token_;
std::string OrganizationContextTest::admin_token_;

TEST_F(OrganizationContextTest, MemberListsActiveMembershipsWithWarehouses) {
  HttpResponse r = List(member_token_);
  ASSERT_EQ(r.status, 200) << r.body;
  boost::json::value data = Body(r).at("data");
  const boost::json::value& organizations = data.at("organizations");
  // The suspended organization is missing although the member belongs to it.
  EXPECT_EQ(IDsOf(organizations),
            (std::vector<int64_t>{stocked_, bare_, unshelved_}));
  EXPECT_EQ(data.at("default_organization_id"), stocked_);

  const boost::json::object& stocked = organizations.at(0).as_object();
  // The key list is compared as a sequence, so the order of the fields counts too.
  EXPECT_EQ(Keys(stocked),
            (std::vector<std::string>{"id", "code", "name", "status",
                                      "default_timezone", "created_at",
                                      "updated_at", "warehouse"}));
  EXPECT_EQ(stocked.at("code"), "CTX-A");
  EXPECT_EQ(stocked.at("default_timezone"), "Asia/Shanghai");
  EXPECT_EQ(stocked.at("warehouse"), StockedWarehouse());
  // A missing warehouse and a missing location are both written as null, but at different levels:
  // bare_ has a null warehouse, unshelved_ a warehouse whose location is null.
  EXPECT_TRUE(organizations.at(1).at("warehouse").is_null());
  EXPECT_TRUE(organizations.at(2).at("warehouse").at("location").is_null());
}

TEST_F(OrganizationContextTest, SuperAdministratorNeedsNoMembership) {
  HttpResponse admin = List(admin_token_);
  ASSERT_EQ(admin.status, 200) << admin.body;
  boost::json::value data = Body(admin).at("data");
  // The administrator sees foreign_ without joining it, yet still not the suspended organization,
  // and has no default.
  EXPECT_EQ(IDsOf(data.at("organizations")),
            (std::vector<int64_t>{stocked_, bare_, unshelved_, foreign_}));
  EXPECT_TRUE(data.at("default_organization_id").is_null());

  HttpResponse loner = List(loner_token_);
  // Comparing the raw text shows that no organizations means an empty array, not null, and that
  // the default is present as null.
  EXPECT_EQ(loner.body,
            R"({"code":0,"message":"success","data":{"organizations":[],)"
            R"("default_organization_id":null}})");
}

TEST_F(OrganizationContextTest, SwitchAnswersTheContextAndAuditsIt) {
  // No previous organization is sent here, which the audit row must record as 0.
  HttpResponse first = Switch(
      member_token_, R"({"organization_id":)" + std::to_string(stocked_) + "}");
  ASSERT_EQ(first.status, 200) << first.body;
  boost::json::object context = Body(first).at("data").as_object();
  EXPECT_EQ(Keys(context),
            (std::vector<std::string>{"organization_id", "organization",
                                      "warehouse"}));
  EXPECT_EQ(context.at("organization_id"), stocked_);
  EXPECT_EQ(context.at("organization").at("code"), "CTX-A");
  // In this reply the warehouse sits beside the organization, not inside it as in the list.
  EXPECT_FALSE(context.at("organization").as_object().contains("warehouse"));
  EXPECT_EQ(context.at("warehouse"), StockedWarehouse());

  // The previous organization named here becomes the old value of the second audit row.
  HttpResponse second = Switch(
      member_token_, R"({"organization_id":)" + std::to_string(unshelved_) +
                         R"(,"previous_organization_id":)" +
                         std::to_string(stocked_) + "}");
  ASSERT_EQ(second.status, 200) << second.body;

  HttpResponse admin = Switch(
      admin_token_, R"({"organization_id":)" + std::to_string(foreign_) + "}");
  EXPECT_EQ(admin.status, 200) << admin.body;

  // Filtering by actor leaves out the administrator's switch above, so exactly the member's two
  // rows remain, in the order they were written.
  auto rows = db_->Rows(
      "SELECT actor_user_id, organization_id, action, old_value, new_value "
      "FROM organization_audit_logs WHERE actor_user_id = " +
      std::to_string(member_) + " ORDER BY id");
  ASSERT_EQ(rows.size(), 2u);
  auto text = [](int64_t id) {
    return R"({"organization_id":)" + std::to_string(id) + "}";
  };
  EXPECT_EQ(rows[0],
            (std::vector<std::optional<std::string>>{
                std::to_string(member_), std::to_string(stocked_),
                "organization_context_switched", text(0), text(stocked_)}));
  EXPECT_EQ(*rows[1][3], text(stocked_));
  EXPECT_EQ(*rows[1][4], text(unshelved_));
}

TEST_F(OrganizationContextTest, SwitchRefusalsWriteNothing) {
  // Other tests may already have written audit rows, so the check is that the count does not
  // change, not that it is zero.
  std::string before = AuditCount();
  auto to = [](int64_t id) {
    return R"({"organization_id":)" + std::to_string(id) + "}";
  };
  const std::string kRequired =
      "Key: 'OrganizationID' Error:Field validation for 'OrganizationID' "
      "failed on the 'required' tag";
  // A suspended, foreign or nonexistent organization gives the same 403 and message, so the reply
  // does not tell them apart. Zero counts as absent and fails the required rule, while -1 passes
  // that rule and fails the greater-than one.
  struct Case {
    const char* name;
    std::string token;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"not a member", member_token_, to(foreign_), 403, "当前公司不可访问"},
      {"inactive", member_token_, to(closed_), 403, "当前公司不可访问"},
      {"inactive for admin", admin_token_, to(closed_), 403,
       "当前公司不可访问"},
      {"missing", member_token_, to(999999), 403, "当前公司不可访问"},
      {"no memberships", loner_token_, to(stocked_), 403, "当前公司不可访问"},
      {"zero", member_token_, to(0), 400, kRequired},
      {"absent", member_token_, R"({"previous_organization_id":3})", 400,
       kRequired},
      {"negative", member_token_, to(-1), 400,
       "Key: 'OrganizationID' Error:Field validation for 'OrganizationID' "
       "failed on the 'gt' tag"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(Switch(c.token, c.body), c.status, c.message))
        << c.name;
  }
  EXPECT_EQ(Switch(member_token_, "not json").status, 400);
  EXPECT_EQ(AuditCount(), before);
}

TEST_F(OrganizationContextTest, AmbiguousWarehouseFailsListAndEverySwitch) {
  // Gives the stocked warehouse a second location, so there is no longer a single one to report.
  db_->Exec(
      "INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (" +
      std::to_string(warehouse_) + ", 'L-A2', 'Shelf L-A2')");
  std::string before = AuditCount();

  EXPECT_TRUE(IsFailure(List(member_token_), 500, "公司访问范围加载失败"));
  EXPECT_TRUE(IsFailure(List(admin_token_), 500, "公司访问范围加载失败"));
  // The target is bare_, which has no warehouse at all; the switch still fails because of the
  // ambiguity in another organization of the same user.
  EXPECT_TRUE(IsFailure(Switch(member_token_, R"({"organization_id":)" +
                                                  std::to_string(bare_) + "}"),
                        500, "公司切换失败"));
  EXPECT_EQ(AuditCount(), before);
  // The loner has no organizations, so the ambiguous warehouse does not touch that list.
  EXPECT_EQ(List(loner_token_).status, 200);

  // The extra location has to go, since other tests on this database expect lists and switches to
  // succeed; the last check confirms the recovery.
  db_->Exec("DELETE FROM warehouse_locations WHERE code = 'L-A2'");
  EXPECT_EQ(List(member_token_).status, 200);
}

TEST_F(OrganizationContextTest, EndpointsNeedATokenButNoOrganization) {
  // Neither request carries a token, and both are refused with 401 before an organization plays
  // any part.
  EXPECT_TRUE(IsFailure(Request(port(), "GET", "/api/auth/organizations"), 401,
                        "missing authorization header"));
  EXPECT_TRUE(
      IsFailure(Request(port(), "POST", "/api/auth/organization-context", {},
                        R"({"organization_id":1})"),
                401, "missing authorization header"));
}

}  // namespace
