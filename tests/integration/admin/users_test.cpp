// Creating, listing, changing and deleting users over HTTP.
#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using admintest::IDList;
using identitytest::Body;
using identitytest::IsFailure;
using identitytest::Keys;
using testsupport::HttpResponse;

// Each test sends requests as the administrator and then checks the outcome in the HTTP answer, by
// direct SQL, or both. SetUp resolves the role ids that CreateBody puts into its default request.
// The class has no teardown of its own, so each test works with its own user names, and counts of
// users are narrowed by name.
class UsersTest : public admintest::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // A skip or fatal failure raised inside the base SetUp only returns from that function, so it
    // is tested here; otherwise the queries below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    warehouse_admin_ = RoleID("warehouse_admin");
    // The organization id is static while gtest builds a new fixture object for each test. The
    // first test that gets here inserts USR-A and the disabled role, and later ones in the same
    // process find a non-zero id and reuse both.
    if (organization_ == 0) {
      organization_ = identitytest::CreateOrganization(db(), "USR-A");
      db().Exec(
          "INSERT INTO roles (code, name, enabled) VALUES "
          "('usr_retired', 'Retired', FALSE)");
    }
    // Looked up for each test because the member is per object, and only after the insert above,
    // without which the first test would find no such role.
    retired_ = RoleID("usr_retired");
  }

  // A body for an ordinary user of organization USR-A.
  std::string CreateBody(const std::string& username,
                         const std::string& password = "secret-1",
                         const std::vector<int64_t>& role_ids = {}) {
    // Nothing is escaped here, so names and passwords must be plain JSON-safe text. An empty
    // role_ids stands for {warehouse_admin_}, which means a request with an empty role list has to
    // be written by hand. The description carries <, > and & so that the escaping of the answer
    // can be checked.
    return R"({"username":")" + username + R"(","password":")" + password +
           R"(","description":"<desk> & co","role_ids":)" +
           IDList(role_ids.empty() ? std::vector<int64_t>{warehouse_admin_}
                                   : role_ids) +
           R"(,"organization_ids":[)" + std::to_string(organization_) +
           R"(],"default_organization_id":)" + std::to_string(organization_) +
           "}";
  }
  int64_t UserCount(const std::string& username) {
    return Int("SELECT COUNT(*) FROM users WHERE username = '" + username +
               "'");
  }
  // The ids are joined with commas in ascending order, so roles 7 and 3 give "3,7", and equality
  // with a single id proves that the user holds that role and no other. Without rows GROUP_CONCAT
  // is NULL, which COALESCE turns into an empty string.
  std::string RoleIDsOf(int64_t user_id) {
    return db()
        .Scalar(
            "SELECT COALESCE(GROUP_CONCAT(role_id ORDER BY role_id), '') "
            "FROM user_roles WHERE user_id = " +
            std::to_string(user_id))
        .value_or("");
  }

  static int64_t organization_;
  int64_t warehouse_admin_ = 0;
  int64_t retired_ = 0;
};

int64_t UsersTest::organization_ = 0;

TEST_F(UsersTest, CreateAnswersTheStoredUserWithoutItsHash) {
  HttpResponse r =
      AsAdmin("POST", "/api/users", CreateBody("usr_create", "secret-1"));
  // Ends the test on a refusal, since the at() calls below throw when a field is absent.
  ASSERT_EQ(r.status, 201) << r.body;
  boost::json::object body = Body(r);
  EXPECT_EQ(body.at("message"), "user created successfully");
  const boost::json::object& user = body.at("data").as_object();
  // Vector equality covers length and order, so an extra field fails this check just as a missing
  // or moved one does.
  EXPECT_EQ(Keys(user),
            (std::vector<std::string>{
                "organization_ids", "default_organization_id", "id", "username",
                "role", "roles", "description", "created_at"}));
  EXPECT_EQ(user.at("organization_ids"), boost::json::array{organization_});
  EXPECT_EQ(user.at("default_organization_id"), organization_);
  // The single "role" field stays empty although the user holds a role; assigned roles are
  // reported in "roles".
  EXPECT_EQ(user.at("role"), "");
  EXPECT_EQ(user.at("description"), "<desk> & co");
  EXPECT_NE(r.body.find(R"(\u003cdesk\u003e \u0026 co)"), std::string::npos);
  const boost::json::value& role = user.at("roles").at(0);
  EXPECT_EQ(role.at("code"), "warehouse_admin");
  EXPECT_EQ(role.at("permissions"), boost::json::array{});
  // bcrypt hashes start with "$2", so a search of the raw body finds one under whatever key or
  // depth it appears.
  EXPECT_EQ(r.body.find("$2"), std::string::npos) << "hash leaked";

  std::string hash =
      *db().Scalar("SELECT password FROM users WHERE username = 'usr_create'");
  // The prefix fixes the bcrypt variant 2b and the cost 10; the login after it shows that the hash
  // belongs to the password sent.
  EXPECT_TRUE(hash.starts_with("$2b$10$")) << hash;
  identitytest::Login(port(), "usr_create", "secret-1");
}

TEST_F(UsersTest, CreateRefusalsLeaveNoUserBehind) {
  const std::string kInvalidRoles = "所选角色无效或已被停用，请重新选择";
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string message;
  };
  // One byte more than bcrypt accepts. The refusal comes from hashing and not from field
  // validation, hence status 500 where the other cases expect 400.
  const std::string over_72(73, 'x');
  // A missing role list breaks the 'required' rule, a present but empty one the 'min' rule. When
  // two fields fail, both messages arrive in one text, separated by a newline. Non-positive,
  // unknown and disabled roles share a single message.
  const std::vector<Case> cases = {
      {"missing role list",
       R"({"username":"usr_bad1","password":"pw","organization_ids":[1]})", 400,
       "Key: 'CreateUserRequest.RoleIDs' Error:Field validation for "
       "'RoleIDs' failed on the 'required' tag"},
      {"empty role list",
       R"({"username":"usr_bad2","password":"pw","role_ids":[]})", 400,
       "Key: 'CreateUserRequest.RoleIDs' Error:Field validation for "
       "'RoleIDs' failed on the 'min' tag"},
      {"no user name or password", R"({"role_ids":[1]})", 400,
       "Key: 'CreateUserRequest.Username' Error:Field validation for "
       "'Username' failed on the 'required' tag\n"
       "Key: 'CreateUserRequest.Password' Error:Field validation for "
       "'Password' failed on the 'required' tag"},
      {"non-positive role ids", CreateBody("usr_bad3", "pw", {0, -1}), 400,
       kInvalidRoles},
      {"unknown role", CreateBody("usr_bad4", "pw", {987654}), 400,
       kInvalidRoles},
      {"disabled role", CreateBody("usr_bad5", "pw", {retired_}), 400,
       kInvalidRoles},
      {"password over 72 bytes", CreateBody("usr_bad6", over_72), 500,
       "bcrypt: password length exceeds 72 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(
        IsFailure(AsAdmin("POST", "/api/users", c.body), c.status, c.message));
  }
  // One count after the loop covers all the cases that carry a name, usr_bad1 to usr_bad6, and
  // would reveal a user stored before its request was refused.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM users WHERE username LIKE 'usr_bad%'"),
            0);
}

TEST_F(UsersTest, DuplicateNameIsTheDatabaseErrorAndKeepsTheFirst) {
  ASSERT_EQ(AsAdmin("POST", "/api/users", CreateBody("usr_twice")).status, 201);
  HttpResponse again = AsAdmin("POST", "/api/users", CreateBody("usr_twice"));
  EXPECT_EQ(again.status, 500);
  // Only the fixed part of MySQL's message is compared, because the rest names the value and the
  // key.
  EXPECT_NE(Body(again).at("message").as_string().find("Duplicate entry"),
            boost::json::string::npos)
      << again.body;
  EXPECT_EQ(UserCount("usr_twice"), 1);
}

TEST_F(UsersTest, RepeatedRoleIdsAreStoredOnce) {
  // The repeat and the 0 are both dropped, leaving one role. A list of nothing but non-positive
  // ids is refused instead, as the creation refusals show.
  HttpResponse r = AsAdmin(
      "POST", "/api/users",
      CreateBody("usr_repeat", "pw", {warehouse_admin_, warehouse_admin_, 0}));
  ASSERT_EQ(r.status, 201) << r.body;
  int64_t id = Body(r).at("data").at("id").as_int64();
  EXPECT_EQ(RoleIDsOf(id), std::to_string(warehouse_admin_));
}

TEST_F(UsersTest, UpdateReplacesDescriptionRolesAndOptionallyPassword) {
  int64_t id = identitytest::CreateUser(db(), "usr_edit", "old-pass",
                                        {"warehouse_admin"});
  std::string target = "/api/users/" + std::to_string(id);
  int64_t super_admin = RoleID("super_admin");

  // This body has neither password nor description. The missing password keeps the old one, so the
  // login below still succeeds, while the description is expected to be empty afterwards.
  HttpResponse kept = AsAdmin(
      "PUT", target, R"({"role_ids":[)" + std::to_string(super_admin) + "]}");
  EXPECT_EQ(kept.body,
            R"({"code":0,"message":"user updated successfully","data":null})");
  EXPECT_EQ(*db().Scalar("SELECT description FROM users WHERE id = " +
                         std::to_string(id)),
            "");
  EXPECT_EQ(RoleIDsOf(id), std::to_string(super_admin));
  identitytest::Login(port(), "usr_edit", "old-pass");

  HttpResponse changed =
      AsAdmin("PUT", target,
              R"({"password":"new-pass","description":"d","role_ids":[)" +
                  std::to_string(warehouse_admin_) + "]}");
  ASSERT_EQ(changed.status, 200) << changed.body;
  identitytest::Login(port(), "usr_edit", "new-pass");

  // The update must fail as a whole: the description stays "d" from the previous request, so
  // "lost" was not stored before the password was refused.
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", target,
                                R"({"password":")" + std::string(73, 'y') +
                                    R"(","description":"lost","role_ids":[)" +
                                    std::to_string(warehouse_admin_) + "]}"),
                        500, "bcrypt: password length exceeds 72 bytes"));
  EXPECT_EQ(*db().Scalar("SELECT description FROM users WHERE id = " +
                         std::to_string(id)),
            "d");
}

TEST_F(UsersTest, DisabledRoleMayBeKeptButNotGiven) {
  // The disabled role is given through the database helper, because the endpoint refuses to hand
  // it out.
  int64_t holder = identitytest::CreateUser(db(), "usr_holder", "pw-1",
                                            {"warehouse_admin", "usr_retired"});
  int64_t other =
      identitytest::CreateUser(db(), "usr_other", "pw-1", {"warehouse_admin"});
  // Both users get the same body, so the different answers can only come from the roles they
  // already hold.
  std::string roles =
      R"({"role_ids":)" + IDList({warehouse_admin_, retired_}) + "}";

  EXPECT_EQ(
      AsAdmin("PUT", "/api/users/" + std::to_string(holder), roles).status,
      200);
  EXPECT_TRUE(
      IsFailure(AsAdmin("PUT", "/api/users/" + std::to_string(other), roles),
                400, "所选角色无效或已被停用，请重新选择"));
  EXPECT_EQ(RoleIDsOf(other), std::to_string(warehouse_admin_));
}

TEST_F(UsersTest, UpdateRefusals) {
  std::string roles =
      R"({"role_ids":[)" + std::to_string(warehouse_admin_) + "]}";
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", "/api/users/abc", roles), 400,
                        "invalid user id"));
  // 0 is a readable number and gets as far as the lookup, so it fails like the unknown id 987654
  // and not like "abc".
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", "/api/users/0", roles), 500,
                        "sql: no rows in result set"));
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", "/api/users/987654", roles), 500,
                        "sql: no rows in result set"));
  // An explicit null counts as a missing list: the 'required' rule fails, not 'min'.
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", "/api/users/1", R"({"role_ids":null})"),
                        400,
                        "Key: 'UpdateUserRequest.RoleIDs' Error:Field "
                        "validation for 'RoleIDs' failed on the 'required' "
                        "tag"));
}

TEST_F(UsersTest, DeleteRemovesTheUserWithRolesAndMemberships) {
  int64_t id =
      identitytest::CreateUser(db(), "usr_gone", "pw-1", {"warehouse_admin"});
  // Gives the user a row in the second link table too, so that the check after the deletion has
  // something to miss there.
  identitytest::AddMembership(db(), id, organization_, true);
  std::string target = "/api/users/" + std::to_string(id);

  EXPECT_EQ(AsAdmin("DELETE", target).body,
            R"({"code":0,"message":"user deleted successfully","data":null})");
  EXPECT_EQ(UserCount("usr_gone"), 0);
  // Neither count can be negative, so a sum of 0 means both tables are clear of this user.
  EXPECT_EQ(Int("SELECT (SELECT COUNT(*) FROM user_roles WHERE user_id = " +
                std::to_string(id) +
                ") + (SELECT COUNT(*) FROM user_organizations WHERE "
                "user_id = " +
                std::to_string(id) + ")"),
            0);
  EXPECT_EQ(AsAdmin("DELETE", target).status, 200) << "a missing id passes";
  EXPECT_TRUE(
      IsFailure(AsAdmin("DELETE", "/api/users/x1"), 400, "invalid user id"));
  EXPECT_TRUE(
      IsFailure(AsAdmin("DELETE", "/api/users/" + std::to_string(admin_id_)),
                400, "cannot delete yourself"));
}

TEST_F(UsersTest, ListPagesSearchesAndLoadsRolesAndOrganizations) {
  // Two names match the search lst_ad and lst_zz does not. The first user has roles and a
  // membership and the second has none, so the pages cover filled and empty lists.
  int64_t first = identitytest::CreateUser(db(), "lst_adA", "pw-1",
                                           {"warehouse_admin", "usr_retired"});
  identitytest::AddMembership(db(), first, organization_, true);
  int64_t second = identitytest::CreateUser(db(), "lst_adB", "pw-1");
  identitytest::CreateUser(db(), "lst_zz", "pw-1");

  HttpResponse page = AsAdmin("GET", "/api/users?search=lst_ad&limit=1");
  ASSERT_EQ(page.status, 200) << page.body;
  // Kept in a variable because the reference user below points into it.
  boost::json::value data = Body(page).at("data");
  // The total counts all matches, not the page: with offset 0 and limit 1, one of the two is still
  // to come, so has_more is true.
  EXPECT_EQ(data.at("total"), 2);
  EXPECT_EQ(data.at("limit"), 1);
  EXPECT_EQ(data.at("has_more"), true);
  const boost::json::value& user = data.at("items").at(0);
  EXPECT_EQ(user.at("id"), first);
  EXPECT_EQ(user.at("organization_ids"), boost::json::array{organization_});
  EXPECT_EQ(user.at("default_organization_id"), organization_);
  ASSERT_EQ(user.at("roles").as_array().size(), 2u);
  // A disabled role remains in the list of a user who holds it, marked as not enabled.
  EXPECT_EQ(user.at("roles").at(1).at("enabled"), false);
  EXPECT_EQ(page.body.find("$2"), std::string::npos) << "hash leaked";

  HttpResponse next =
      AsAdmin("GET", "/api/users?search=lst_ad&limit=1&offset=1");
  boost::json::value bare = Body(next).at("data").at("items").at(0);
  EXPECT_EQ(bare.at("id"), second);
  // A user without roles or memberships gets empty arrays, whereas the default organization is
  // null.
  EXPECT_EQ(bare.at("roles"), boost::json::array{});
  EXPECT_EQ(bare.at("organization_ids"), boost::json::array{});
  EXPECT_TRUE(bare.at("default_organization_id").is_null());

  // LIKE wildcards are not escaped: the last '_' matches the 'd'.
  HttpResponse wildcard = AsAdmin("GET", "/api/users?search=lst_a_");
  // The pattern need not cover the whole name: lst_adA and lst_adB match with their first six
  // characters, while lst_zz lacks the 'a'.
  EXPECT_EQ(Body(wildcard).at("data").at("total"), 2);
  HttpResponse none = AsAdmin("GET", "/api/users?search=no-such-user");
  EXPECT_EQ(Body(none).at("data").at("items"), boost::json::array{});
}

}  // namespace
