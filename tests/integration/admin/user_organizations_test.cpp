// The organization assignment of users: the rules for the list and its
// default, and the audit row of every change.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "admin_fixture.h"

namespace {

using admintest::IDList;
using identitytest::Body;
using identitytest::IsFailure;
using testsupport::HttpResponse;

// Every refusal in these tests carries this one message, so the answer does not tell which rule
// was broken; the trace with the case name does.
const char kInvalid[] = "公司授权或默认公司无效，请选择启用且已授权的公司";

// Equality compares ids in order, and Stored() returns them ascending, so expected lists have to
// be written in ascending order. An empty default_id means that no organization is marked as
// default, which differs from a default of 0.
struct Assignment {
  std::vector<int64_t> ids;
  std::optional<int64_t> default_id;
  bool operator==(const Assignment&) const = default;
};

// googletest finds this operator through the namespace of Assignment and uses it to print both
// sides of a failed comparison.
std::ostream& operator<<(std::ostream& out, const Assignment& assignment) {
  out << IDList(assignment.ids) << " default ";
  if (assignment.default_id) return out << *assignment.default_id;
  return out << "none";
}

// The leading comma lets the result follow the role_ids member in a request body: Ids({1, 2})
// gives ,"organization_ids":[1,2].
std::string Ids(const std::vector<int64_t>& ids) {
  return R"(,"organization_ids":)" + IDList(ids);
}
// Takes raw JSON, so that a case can send null, a quoted number, a fraction or an object where an
// id belongs.
std::string Default(const std::string& json) {
  return R"(,"default_organization_id":)" + json;
}
// Default(0) also ends up here, because an integer conversion is preferred to building a
// std::string from the literal 0.
std::string Default(int64_t id) { return Default(std::to_string(id)); }
// The text must match the audit columns character for character, member order included. For user 7
// and an empty assignment it is
// {"user_id":7,"organization_ids":[],"default_organization_id":null}.
std::string StateJson(int64_t user_id, const Assignment& assignment) {
  return R"({"user_id":)" + std::to_string(user_id) +
         R"(,"organization_ids":)" + IDList(assignment.ids) +
         R"(,"default_organization_id":)" +
         (assignment.default_id ? std::to_string(*assignment.default_id)
                                : "null") +
         "}";
}

class UserOrganizationsTest : public admintest::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The organizations are created once for all tests of this class, as the database outlives
    // each test; a_ still being 0 means that it has not happened yet.
    if (a_ == 0) {
      a_ = identitytest::CreateOrganization(db(), "UO-A");
      b_ = identitytest::CreateOrganization(db(), "UO-B");
      c_ = identitytest::CreateOrganization(db(), "UO-C");
      closed_ = identitytest::CreateOrganization(db(), "UO-X", "disabled");
    }
  }

  static Assignment Stored(int64_t user_id) {
    Assignment assignment;
    for (const auto& row :
         db().Rows("SELECT organization_id, is_default FROM "
                   "user_organizations WHERE user_id = " +
                   std::to_string(user_id) + " ORDER BY organization_id")) {
      int64_t id = std::stoll(*row[0]);
      assignment.ids.push_back(id);
      if (*row[1] == "1") assignment.default_id = id;
    }
    return assignment;
  }
  // Finds a user's rows by the start of the JSON text, which works only while user_id is its first
  // member. The comma after the id keeps user 1 from matching the rows of user 12.
  static int64_t AuditRows(int64_t user_id) {
    return Int(
        "SELECT COUNT(*) FROM organization_audit_logs WHERE action = "
        "'organization_access_changed' AND new_value LIKE '{\"user_id\":" +
        std::to_string(user_id) + ",%'");
  }

  // Expected lists name a_ before b_, which relies on ids growing in the order of creation in
  // SetUp. closed_ is the disabled organization.
  static int64_t a_, b_, c_, closed_;
};

int64_t UserOrganizationsTest::a_ = 0;
int64_t UserOrganizationsTest::b_ = 0;
int64_t UserOrganizationsTest::c_ = 0;
int64_t UserOrganizationsTest::closed_ = 0;

TEST_F(UserOrganizationsTest, CreateRules) {
  struct Case {
    std::string name;
    std::string role;
    std::string organization;          // JSON members appended to the body
    std::optional<Assignment> stored;  // nullopt: refused
  };
  // An ordinary user needs a list of existing, active organizations and a default taken from it. A
  // super administrator may leave out either or both, and a default outside the list is added to
  // it: list a_ with default b_ is stored as a_ and b_. Inactive organizations are refused for
  // both roles. The table is built inside the test because the ids exist only after SetUp.
  const std::vector<Case> cases = {
      {"ordinary without organizations", "warehouse_admin", "", std::nullopt},
      {"list without default", "warehouse_admin", Ids({a_}), std::nullopt},
      {"default outside the list", "warehouse_admin", Ids({a_}) + Default(b_),
       std::nullopt},
      {"default without list", "warehouse_admin", Default(a_), std::nullopt},
      {"null list", "warehouse_admin",
       R"(,"organization_ids":null)" + Default(a_), std::nullopt},
      {"default as a string", "warehouse_admin",
       Ids({a_}) + Default("\"" + std::to_string(a_) + "\""), std::nullopt},
      {"default as a fraction", "warehouse_admin",
       Ids({a_}) + Default(std::to_string(a_) + ".5"), std::nullopt},
      {"default as an object", "warehouse_admin",
       Ids({a_}) + Default(R"({"id":1})"), std::nullopt},
      {"zero default", "warehouse_admin", Ids({a_}) + Default(0), std::nullopt},
      {"zero in the list", "warehouse_admin", Ids({a_, 0}) + Default(a_),
       std::nullopt},
      {"unknown organization", "warehouse_admin",
       Ids({a_, 987654}) + Default(a_), std::nullopt},
      {"inactive organization", "warehouse_admin",
       Ids({a_, closed_}) + Default(a_), std::nullopt},
      {"repeats removed and sorted", "warehouse_admin",
       Ids({b_, a_, b_}) + Default(b_), Assignment{{a_, b_}, b_}},
      {"super administrator without organizations", "super_admin", "",
       Assignment{}},
      {"super administrator with a default only", "super_admin", Default(c_),
       Assignment{{c_}, c_}},
      {"super administrator's default joins the list", "super_admin",
       Ids({a_}) + Default(b_), Assignment{{a_, b_}, b_}},
      {"super administrator with null default", "super_admin",
       Ids({a_}) + Default("null"), Assignment{{a_}, std::nullopt}},
      {"super administrator with an inactive organization", "super_admin",
       Ids({closed_}), std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string username = "uo_new" + std::to_string(i);
    HttpResponse r = AsAdmin(
        "POST", "/api/users",
        R"({"username":")" + username + R"(","password":"pw","role_ids":[)" +
            std::to_string(RoleID(c.role)) + "]" + c.organization + "}");
    if (!c.stored) {
      EXPECT_TRUE(IsFailure(r, 400, kInvalid));
      // A refused assignment must not leave a user without organizations behind, so creating the
      // user and assigning the organizations succeed or fail together.
      EXPECT_EQ(
          Int("SELECT COUNT(*) FROM users WHERE username = '" + username + "'"),
          0);
      continue;
    }
    ASSERT_EQ(r.status, 201) << r.body;
    boost::json::value user = Body(r).at("data");
    int64_t id = user.at("id").as_int64();
    EXPECT_EQ(Stored(id), *c.stored);
    EXPECT_EQ(boost::json::serialize(user.at("organization_ids")),
              IDList(c.stored->ids));
    // The action is not part of the filter, so any second audit row about this user would fail the
    // size check below.
    auto audit = db().Rows(
        "SELECT actor_user_id, organization_id, old_value, new_value FROM "
        "organization_audit_logs WHERE new_value LIKE '{\"user_id\":" +
        std::to_string(id) + ",%'");
    ASSERT_EQ(audit.size(), 1u);
    // The old state of a new user is the empty assignment. A super administrator created without
    // organizations therefore has equal old and new values and is still audited once.
    EXPECT_EQ(audit[0], (std::vector<std::optional<std::string>>{
                            std::to_string(admin_id_), std::nullopt,
                            StateJson(id, {}), StateJson(id, *c.stored)}));
  }
  EXPECT_EQ(AuditRows(admin_id_), 0) << "start-up accounts are not audited";
}

TEST_F(UserOrganizationsTest, UpdateRules) {
  struct Case {
    std::string name;
    std::string role;  // held before and given by the update
    Assignment before;
    std::string organization;
    std::optional<Assignment> stored;  // nullopt: refused, `before` kept
    bool audited;
  };
  const Assignment ab{{a_, b_}, a_};
  const Assignment a_closed{{a_, closed_}, a_};
  const Assignment only_a{{a_}, a_};
  // An absent member or a null list keeps what is stored, while a null default clears the default.
  // The rules then apply to the combined result: list b_ alone leaves the kept default a_ outside
  // the list and is refused. An inactive organization may stay if the user already has it, but may
  // not be added or become the default. For a super administrator the kept default is put back
  // into the list, so an empty list ends as a_ again.
  const std::vector<Case> cases = {
      {"nothing given keeps all", "warehouse_admin", ab, "", ab, false},
      {"the same list is still audited", "warehouse_admin", ab, Ids({a_, b_}),
       ab, true},
      {"null list keeps the list", "warehouse_admin", ab,
       R"(,"organization_ids":null)" + Default(b_), Assignment{{a_, b_}, b_},
       true},
      {"null default with organizations", "warehouse_admin", ab,
       Default("null"), std::nullopt, false},
      {"default as a string", "warehouse_admin", ab,
       Default("\"" + std::to_string(a_) + "\""), std::nullopt, false},
      {"list without the kept default", "warehouse_admin", ab, Ids({b_}),
       std::nullopt, false},
      {"new list and default", "warehouse_admin", ab, Ids({b_}) + Default(b_),
       Assignment{{b_}, b_}, true},
      {"emptied", "warehouse_admin", ab, Ids({}) + Default("null"),
       Assignment{}, true},
      {"inactive organization kept", "warehouse_admin", a_closed,
       Ids({a_, closed_}), a_closed, true},
      {"inactive organization as default", "warehouse_admin", a_closed,
       Default(closed_), std::nullopt, false},
      {"inactive organization added", "warehouse_admin", only_a,
       Ids({a_, closed_}), std::nullopt, false},
      {"super administrator clears the default", "super_admin", only_a,
       Default("null"), Assignment{{a_}, std::nullopt}, true},
      {"super administrator's kept default returns to the list", "super_admin",
       only_a, Ids({}), only_a, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case gets a new user, so that its audit count starts at zero and covers only the one
    // update made below.
    int64_t id = identitytest::CreateUser(db(), "uo_edit" + std::to_string(i),
                                          "pw-1", {c.role});
    for (int64_t organization : c.before.ids) {
      // Comparing an id with an empty optional is false, so a starting state without a default
      // would mark no row.
      identitytest::AddMembership(db(), id, organization,
                                  organization == c.before.default_id);
    }
    HttpResponse r =
        AsAdmin("PUT", "/api/users/" + std::to_string(id),
                R"({"role_ids":[)" + std::to_string(RoleID(c.role)) + "]" +
                    c.organization + "}");
    if (c.stored) {
      EXPECT_EQ(r.status, 200) << r.body;
    } else {
      EXPECT_TRUE(IsFailure(r, 400, kInvalid));
    }
    // After a refusal the assignment must equal the starting one.
    EXPECT_EQ(Stored(id), c.stored.value_or(c.before));
    // One row is expected even when the list sent equals the stored one; an update that names
    // neither member, or is refused, must add none.
    EXPECT_EQ(AuditRows(id), c.audited ? 1 : 0);
  }
}

TEST_F(UserOrganizationsTest, NewSuperAdministratorRoleAppliesInTheSameUpdate) {
  int64_t id = identitytest::CreateUser(db(), "uo_promoted", "pw-1",
                                        {"warehouse_admin"});
  identitytest::AddMembership(db(), id, a_, true);
  // UpdateRules shows a null default being refused for warehouse_admin while organizations remain.
  // It is accepted here only if the rules look at the role given by this request and not at the
  // one held before it.
  HttpResponse r =
      AsAdmin("PUT", "/api/users/" + std::to_string(id),
              R"({"role_ids":[)" + std::to_string(RoleID("super_admin")) + "]" +
                  Default("null") + "}");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Stored(id), (Assignment{{a_}, std::nullopt}));
}

TEST_F(UserOrganizationsTest, RefusedAssignmentUndoesTheWholeUpdate) {
  int64_t id =
      identitytest::CreateUser(db(), "uo_atomic", "pw-1", {"warehouse_admin"});
  identitytest::AddMembership(db(), id, a_, true);
  // Password, description and role are all acceptable; only the unknown organization 987654 is
  // not. Each of them is checked below for its old value, so a partly applied update would be
  // noticed.
  HttpResponse r = AsAdmin(
      "PUT", "/api/users/" + std::to_string(id),
      R"({"password":"changed-1","description":"changed","role_ids":[)" +
          std::to_string(RoleID("super_admin")) + "]" + Ids({987654}) + "}");
  EXPECT_TRUE(IsFailure(r, 400, kInvalid));
  EXPECT_EQ(*db().Scalar("SELECT description FROM users WHERE id = " +
                         std::to_string(id)),
            "fixture uo_atomic");
  EXPECT_EQ(Int("SELECT role_id FROM user_roles WHERE user_id = " +
                std::to_string(id)),
            RoleID("warehouse_admin"));
  EXPECT_EQ(Stored(id), (Assignment{{a_}, a_}));
  // Signs in with the password from before the update, which the refused request tried to replace.
  identitytest::Login(port(), "uo_atomic", "pw-1");
}

}  // namespace
