// Organizations, roles and the permission catalogue over HTTP.
#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using identitytest::Body;
using identitytest::IsFailure;
using testsupport::HttpResponse;

// Create and update answers carry this value in both time fields; the list answer carries another
// created_at.
const char kZeroTime[] = "0001-01-01T00:00:00Z";

// The tests share one database with the rest of the binary, so each creates rows under codes of
// its own, such as ORG-N1 or ro_clerk, and looks for those instead of counting rows.
class OrganizationsRolesTest : public admintest::AdminTest {
 protected:
  // Joins its arguments into the SQL unescaped, so pass literals only. Passing a CONCAT expression
  // as the column lets one comparison cover several fields.
  static std::string Column(const std::string& column, const std::string& table,
                            int64_t id) {
    return db()
        .Scalar("SELECT " + column + " FROM " + table +
                " WHERE id = " + std::to_string(id))
        .value_or("NULL");
  }
  // GROUP_CONCAT over no rows gives NULL, which COALESCE turns into an empty string; a role
  // without permissions and an unknown role code therefore look the same here. Sorting by code
  // makes the text comparable with Codes().
  static std::string PermissionsOf(const std::string& role_code) {
    return db()
        .Scalar(
            "SELECT COALESCE(GROUP_CONCAT(p.code ORDER BY p.code), '') FROM "
            "role_permissions rp JOIN permissions p ON p.id = "
            "rp.permission_id JOIN roles r ON r.id = rp.role_id WHERE "
            "r.code = '" +
            role_code + "'")
        .value_or("");
  }
  // The `code` members of a list, joined by commas.
  static std::string Codes(const boost::json::value& list) {
    std::string codes;
    for (const boost::json::value& item : list.as_array()) {
      if (!codes.empty()) codes += ",";
      codes += item.at("code").as_string();
    }
    return codes;
  }
  // The result points into `list`, so the caller must keep the parsed answer in a variable for as
  // long as it uses the pointer.
  static const boost::json::value* FindByCode(const boost::json::value& list,
                                              const std::string& code) {
    for (const boost::json::value& item : list.as_array()) {
      if (item.at("code").as_string() == code) return &item;
    }
    return nullptr;
  }
};

TEST_F(OrganizationsRolesTest, CreateTrimsDefaultsAndAnswersTheRecord) {
  HttpResponse r =
      AsAdmin("POST", "/api/organizations",
              "{\"code\":\"\u3000ORG-N1 \",\"name\":\" 北方公司\\t\"}");
  ASSERT_EQ(r.status, 201) << r.body;
  boost::json::object body = Body(r);
  EXPECT_EQ(body.at("message"), "Organization created successfully");
  int64_t id = body.at("data").at("id").as_int64();
  EXPECT_GT(id, 0);
  // Boost.JSON compares objects without regard to member order, so this checks the exact set of
  // members and their values, not their sequence.
  EXPECT_EQ(body.at("data"),
            (boost::json::object{{"id", id},
                                 {"code", "ORG-N1"},
                                 {"name", "北方公司"},
                                 {"status", "active"},
                                 {"default_timezone", "Asia/Shanghai"},
                                 {"created_at", kZeroTime},
                                 {"updated_at", kZeroTime}}));
  EXPECT_EQ(Column("CONCAT_WS('|', code, name, status, default_timezone)",
                   "organizations", id),
            "ORG-N1|北方公司|active|Asia/Shanghai");

  HttpResponse list = AsAdmin("GET", "/api/organizations");
  ASSERT_EQ(list.status, 200) << list.body;
  boost::json::value organizations = Body(list).at("data");
  const boost::json::value* listed = FindByCode(organizations, "ORG-N1");
  ASSERT_NE(listed, nullptr) << list.body;
  EXPECT_EQ(listed->at("id"), id);
  // Unlike the create answer, the list must not show the zero time for the same organization.
  EXPECT_NE(listed->at("created_at"), kZeroTime);
}

TEST_F(OrganizationsRolesTest, CreateRefusals) {
  // This first creation has to succeed, otherwise the duplicate refusal below would prove nothing.
  ASSERT_EQ(AsAdmin("POST", "/api/organizations",
                    R"({"code":"ORG-DUP","name":"First"})")
                .status,
            201);
  // A code of spaces is empty after trimming and gets the same answer as a missing name.
  EXPECT_TRUE(IsFailure(
      AsAdmin("POST", "/api/organizations", R"({"code":"   ","name":"N"})"),
      400, "code and name are required"));
  EXPECT_TRUE(
      IsFailure(AsAdmin("POST", "/api/organizations", R"({"code":"ORG-X"})"),
                400, "code and name are required"));
  HttpResponse duplicate = AsAdmin("POST", "/api/organizations",
                                   R"({"code":"ORG-DUP","name":"Second"})");
  // Only the fixed start of the database's unique-key message is compared; the rest of that
  // message depends on the value and the key.
  EXPECT_EQ(duplicate.status, 400);
  EXPECT_NE(Body(duplicate).at("message").as_string().find("Duplicate entry"),
            boost::json::string::npos)
      << duplicate.body;
}

TEST_F(OrganizationsRolesTest, UpdateKeepsTheCodeAndEchoesTheBody) {
  int64_t id = identitytest::CreateOrganization(db(), "ORG-U1");
  HttpResponse r = AsAdmin(
      "PUT", "/api/organizations/" + std::to_string(id),
      R"({"id":999,"code":"OTHER","name":" 新名 ","status":"disabled"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // The id comes from the path, not from the 999 in the body. The code is echoed as sent, although
  // the stored row below still has ORG-U1. The time zone was not sent and stays at its default in
  // both.
  EXPECT_EQ(Body(r).at("data"),
            (boost::json::object{{"id", id},
                                 {"code", "OTHER"},
                                 {"name", "新名"},
                                 {"status", "disabled"},
                                 {"default_timezone", "Asia/Shanghai"},
                                 {"created_at", kZeroTime},
                                 {"updated_at", kZeroTime}}));
  EXPECT_EQ(Column("CONCAT_WS('|', code, name, status, default_timezone)",
                   "organizations", id),
            "ORG-U1|新名|disabled|Asia/Shanghai");

  // Writing the stored values again still finds the row.
  EXPECT_EQ(AsAdmin("PUT", "/api/organizations/" + std::to_string(id),
                    R"({"name":"新名","status":"disabled"})")
                .status,
            200);
  // MySQL by default counts only changed rows as affected, so a missing row and an unchanged one
  // can both report zero. This refusal together with the repeated write above pins that the two
  // cases are told apart.
  EXPECT_TRUE(
      IsFailure(AsAdmin("PUT", "/api/organizations/987654", R"({"name":"N"})"),
                400, "记录不存在，可能已被删除或不属于当前组织"));
  // Zero is refused as an id, with a different message from the one for a row that does not exist.
  EXPECT_TRUE(
      IsFailure(AsAdmin("PUT", "/api/organizations/0", R"({"name":"N"})"), 400,
                "invalid id"));
  EXPECT_TRUE(
      IsFailure(AsAdmin("PUT", "/api/organizations/" + std::to_string(id),
                        R"({"name":" "})"),
                400, "code and name are required"));
}

TEST_F(OrganizationsRolesTest, RoleListCarriesPermissionsByCode) {
  // A role without permissions, to show that the list answers an empty array for it and neither
  // null nor a missing member.
  db().Exec(
      "INSERT INTO roles (code, name, enabled) VALUES ('ro_empty', 'Empty', "
      "TRUE)");
  HttpResponse r = AsAdmin("GET", "/api/roles");
  ASSERT_EQ(r.status, 200) << r.body;
  boost::json::value roles = Body(r).at("data");
  const boost::json::value* super_admin = FindByCode(roles, "super_admin");
  ASSERT_NE(super_admin, nullptr);
  // Parsed objects keep their members in the order of the text, so collecting the keys in a vector
  // pins the order of the fields as well as their names.
  std::vector<std::string> keys;
  for (const auto& field : super_admin->as_object()) {
    keys.emplace_back(field.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "name", "enabled",
                                            "permissions", "created_at",
                                            "updated_at"}));
  // Codes() keeps the order of the answer and PermissionsOf() sorts by code, so equality checks
  // the set and the sorting at once.
  std::string codes = Codes(super_admin->at("permissions"));
  EXPECT_EQ(codes, PermissionsOf("super_admin"));
  // Without this, two empty strings would pass the comparison above.
  EXPECT_FALSE(codes.empty());
  const boost::json::value* empty = FindByCode(roles, "ro_empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->at("permissions"), boost::json::array{});

  HttpResponse catalogue = AsAdmin("GET", "/api/permissions");
  ASSERT_EQ(catalogue.status, 200) << catalogue.body;
  boost::json::array permissions = Body(catalogue).at("data").as_array();
  ASSERT_FALSE(permissions.empty());
  EXPECT_EQ(Codes(permissions),
            *db().Scalar("SELECT GROUP_CONCAT(code ORDER BY code) FROM "
                         "permissions"));
  // Serialized text is compared here because object equality would ignore member order. The first
  // entry must be the permission with the lowest code, which is the row that each of the three
  // queries selects.
  EXPECT_EQ(
      boost::json::serialize(permissions[0]),
      boost::json::serialize(boost::json::object{
          {"id", Int("SELECT id FROM permissions ORDER BY code LIMIT 1")},
          {"code", *db().Scalar("SELECT code FROM permissions ORDER BY code "
                                "LIMIT 1")},
          {"name", *db().Scalar("SELECT name FROM permissions ORDER BY code "
                                "LIMIT 1")}}));
}

TEST_F(OrganizationsRolesTest, UpdateRoleReplacesNameFlagAndPermissions) {
  // The role starts disabled, so that the enabled flag in the first update makes a visible change.
  db().Exec(
      "INSERT INTO roles (code, name, enabled) VALUES ('ro_clerk', 'Clerk', "
      "FALSE)");
  int64_t id = RoleID("ro_clerk");
  std::string target = "/api/roles/" + std::to_string(id);

  // Four entries come down to two permissions: " stock:read" is trimmed and then equals the second
  // entry, and the empty one is dropped.
  HttpResponse r =
      AsAdmin("PUT", target,
              R"({"name":"  Store clerk ","enabled":true,"permission_codes":)"
              R"([" stock:read","stock:read","","material:read"]})");
  EXPECT_EQ(r.body,
            R"({"code":0,"message":"Role updated successfully","data":null})");
  EXPECT_EQ(Column("CONCAT(name, '|', enabled)", "roles", id), "Store clerk|1");
  EXPECT_EQ(PermissionsOf("ro_clerk"), "material:read,stock:read");

  boost::json::object roles = Body(AsAdmin("GET", "/api/roles"));
  const boost::json::value* listed = FindByCode(roles.at("data"), "ro_clerk");
  ASSERT_NE(listed, nullptr);
  // material:read was sent last but comes first, since a role's permissions are listed by code.
  EXPECT_EQ(listed->at("permissions").at(0).at("code"), "material:read");

  // One unknown code refuses the whole change.
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", target,
                                R"({"name":"Renamed","permission_codes":)"
                                R"(["inbound:read","no:such"]})"),
                        400, "one or more permission codes do not exist"));
  // Neither the new name nor inbound:read may be stored, so the codes have to be checked before
  // anything is written, or the writes rolled back.
  EXPECT_EQ(Column("CONCAT(name, '|', enabled)", "roles", id), "Store clerk|1");
  EXPECT_EQ(PermissionsOf("ro_clerk"), "material:read,stock:read");

  // Absent flag and codes disable the role and clear its permissions.
  EXPECT_EQ(AsAdmin("PUT", target, R"({"name":"Clerk"})").status, 200);
  EXPECT_EQ(Column("CONCAT(name, '|', enabled)", "roles", id), "Clerk|0");
  EXPECT_EQ(PermissionsOf("ro_clerk"), "");
}

TEST_F(OrganizationsRolesTest, UpdateRoleRefusals) {
  int64_t super_admin = RoleID("super_admin");
  std::string permissions_before = PermissionsOf("super_admin");
  std::string name = Column("name", "roles", super_admin);
  // The body repeats the stored name, so the refusal does not depend on a rename. An applied
  // request would clear the role's permissions, which the comparison after it would reveal.
  HttpResponse same = AsAdmin(
      "PUT", "/api/roles/" + std::to_string(super_admin),
      R"({"name":")" + name + R"(","enabled":true,"permission_codes":[]})");
  EXPECT_TRUE(
      IsFailure(same, 409, "super administrator role cannot be changed"));
  EXPECT_EQ(PermissionsOf("super_admin"), permissions_before);

  int64_t warehouse_admin = RoleID("warehouse_admin");
  std::string target = "/api/roles/" + std::to_string(warehouse_admin);
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", target, R"({"name":" \u3000 "})"), 400,
                        "role name is required"));
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", target, R"({"enabled":true})"), 400,
                        "Key: 'UpdateRoleRequest.Name' Error:Field validation "
                        "for 'Name' failed on the 'required' tag"));
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", "/api/roles/987654", R"({"name":"N"})"),
                        400, "sql: no rows in result set"));
  EXPECT_TRUE(IsFailure(AsAdmin("PUT", "/api/roles/0", R"({"name":"N"})"), 400,
                        "invalid id"));
  // The blank-name body carried no enabled flag, and an absent flag disables a role, so a wrongly
  // applied request would show here as 0.
  EXPECT_EQ(Column("enabled", "roles", warehouse_admin), "1");
}

TEST_F(OrganizationsRolesTest, EveryRouteIsForSuperAdministratorsOnly) {
  // The user has a valid token and an ordinary role, so the 403 answers below are about the
  // missing super administrator role and not about signing in.
  identitytest::CreateUser(db(), "ro_member", "pw-1", {"warehouse_admin"});
  std::string token = identitytest::Login(port(), "ro_member", "pw-1");
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/api/users"},           {"POST", "/api/users"},
      {"PUT", "/api/users/1"},         {"DELETE", "/api/users/1"},
      {"GET", "/api/organizations"},   {"POST", "/api/organizations"},
      {"PUT", "/api/organizations/1"}, {"GET", "/api/roles"},
      {"PUT", "/api/roles/1"},         {"GET", "/api/permissions"},
  };
  for (const auto& [method, target] : routes) {
    SCOPED_TRACE(method + " " + target);
    // The same "{}" goes to every route, including those that need fields in the body. The
    // expected answer is still 403, so the role check has to come before validation of the body.
    EXPECT_TRUE(IsFailure(Call(token, method, target, "{}"), 403,
                          "admin access required"));
  }
}

}  // namespace
