// The check a live WebSocket connection passes before every event, for many
// users in one query, against a real database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity_fixture.h"
#include "service/organization_access_verifier.h"
#include "shared_database.h"

namespace {

using testsupport::TestDatabase;

// Checks which users may act in an organization, asking the verifier once for the whole list and
// once per user, and requires both answers to agree. The single test creates users who differ in
// role and membership, then runs them against an active organization, an inactive one and the id
// 0. Expected errors are matched to users by position, so the user list and the error lists must
// keep the same order.
class AccessVerifierTest
    : public testsupport::SharedDatabaseTest<AccessVerifierTest> {
 protected:
  static void SetUpTestSuite() { OpenDatabase("accessverifier"); }
};

TEST_F(AccessVerifierTest, OneVerdictPerUser) {
  TestDatabase& db = *db_;
  int64_t active = identitytest::CreateOrganization(db, "AV-ACTIVE");
  int64_t inactive = identitytest::CreateOrganization(db, "AV-OFF", "inactive");
  int64_t member =
      identitytest::CreateUser(db, "av_member", "x", {"warehouse_admin"});
  int64_t outsider =
      identitytest::CreateUser(db, "av_outsider", "x", {"warehouse_admin"});
  int64_t roleless = identitytest::CreateUser(db, "av_roleless", "x");
  int64_t disabled_role =
      identitytest::CreateUser(db, "av_disabled", "x", {"warehouse_admin"});
  int64_t admin =
      identitytest::CreateUser(db, "av_admin", "x", {"super_admin"});
  // The outsider and the administrator are left out on purpose: without a membership the first is
  // refused, while the second is still allowed in the active organization.
  for (int64_t user : {member, roleless, disabled_role}) {
    identitytest::AddMembership(db, user, active);
    identitytest::AddMembership(db, user, inactive);
  }
  // Disabling warehouse_admin for one user alone is not possible, so give
  // that user a role of its own and disable it.
  db.Exec(
      "INSERT INTO roles (code, name, enabled) VALUES ('av_off', 'Off', 0)");
  db.Exec("DELETE FROM user_roles WHERE user_id = " +
          std::to_string(disabled_role));
  db.Exec("INSERT INTO user_roles (user_id, role_id) SELECT " +
          std::to_string(disabled_role) +
          ", id FROM roles WHERE code = 'av_off'");
  // The administrator was inserted last, so an id 1000 higher belongs to no user.
  int64_t missing = admin + 1000;

  service::organizationAccessVerifier verifier(database::DB());
  std::vector<int64_t> users = {member,        outsider, roleless,
                                disabled_role, admin,    missing};
  // The expectations also fix which error wins. A user without an enabled role hears about the
  // role even in the inactive organization, and id 0 gives its own error even for the missing
  // user. The inactive organization is closed to the super administrator too.
  struct Case {
    int64_t organization;
    std::vector<std::string> errors;  // per user, "" when allowed
  } cases[] = {
      {active,
       {"", "当前公司不可访问", "no active role", "no active role", "",
        "sql: no rows in result set"}},
      {inactive,
       {"当前公司不可访问", "当前公司不可访问", "no active role",
        "no active role", "当前公司不可访问", "sql: no rows in result set"}},
      {0,
       {"请选择有效的公司", "请选择有效的公司", "请选择有效的公司",
        "请选择有效的公司", "请选择有效的公司", "请选择有效的公司"}},
  };
  for (const Case& c : cases) {
    auto verdicts = verifier.VerifyAll(c.organization, users);
    ASSERT_TRUE(verdicts) << verdicts.error().text();
    for (size_t i = 0; i < users.size(); ++i) {
      const util::Status& verdict = verdicts->at(users[i]);
      // A verdict that tests true means allowed and is compared as an empty string.
      EXPECT_EQ(verdict ? "" : verdict.error().text(), c.errors[i])
          << "organization " << c.organization << ", user #" << i;
      // Verify takes the user first and the organization second, the reverse of VerifyAll.
      util::Status single = verifier.Verify(users[i], c.organization);
      EXPECT_EQ(single ? "" : single.error().text(), c.errors[i])
          << "organization " << c.organization << ", user #" << i;
    }
  }
}

}  // namespace
