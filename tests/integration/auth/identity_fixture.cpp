/*
 * Prepares accounts, organizations and warehouses by direct SQL and wraps the requests and answers
 * that the tests share. The row builders insert and then read the id back by name or code, so a
 * caller can chain them: create a user and an organization, then link the two. Login turns such a
 * user into a token, Bearer turns the token into headers, and Body, Keys and IsFailure take the
 * answer apart. SignToken bypasses the server to forge tokens under the secret that
 * ServerSettingsFor hands to it.
 */
#include "identity_fixture.h"

#include "util/crypto.h"

namespace identitytest {

using testsupport::TestDatabase;

// Only the DSN depends on the database. Servers started from these settings share one signing
// secret, so a token from one is accepted by another on the same database.
testsupport::ServerSettings ServerSettingsFor(const TestDatabase& db) {
  testsupport::ServerSettings settings;
  settings.env = {{"DB_DSN", db.Dsn()},
                  {"JWT_SECRET", kJwtSecret},
                  {"DEFAULT_ADMIN_PASSWORD", kAdminPassword},
                  {"DEFAULT_USER_PASSWORD", kUserPassword},
                  {"TRUSTED_PROXIES", std::nullopt}};
  return settings;
}

int64_t CreateUser(TestDatabase& db, const std::string& username,
                   const std::string& password,
                   const std::vector<std::string>& role_codes) {
  // Cost 4 is the lowest bcrypt allows. The hash string records its own cost, so a verifier needs
  // no matching setting.
  auto hash = util::BcryptHash(password, 4);
  // Marks the test as failed but goes on: the row is then inserted with an empty password and the
  // id is still returned.
  if (!hash) ADD_FAILURE() << hash.error().text();
  db.Exec("INSERT INTO users (username, password, description) VALUES ('" +
          username + "', '" + hash.value_or("") + "', 'fixture " + username +
          "')");
  // Found again by name, so a user name may be used only once per database.
  int64_t id = std::stoll(
      *db.Scalar("SELECT id FROM users WHERE username = '" + username + "'"));
  for (const std::string& code : role_codes) {
    // The role id is looked up inside the insert. A code with no row in roles selects nothing, so
    // the user goes without that role and no error is raised.
    db.Exec("INSERT INTO user_roles (user_id, role_id) SELECT " +
            std::to_string(id) + ", id FROM roles WHERE code = '" + code + "'");
  }
  return id;
}

int64_t CreateOrganization(TestDatabase& db, const std::string& code,
                           const std::string& status) {
  db.Exec("INSERT INTO organizations (code, name, status) VALUES ('" + code +
          "', 'Company " + code + "', '" + status + "')");
  return std::stoll(
      *db.Scalar("SELECT id FROM organizations WHERE code = '" + code + "'"));
}

void AddMembership(TestDatabase& db, int64_t user_id, int64_t organization_id,
                   bool is_default) {
  db.Exec(
      "INSERT INTO user_organizations (user_id, organization_id, is_default) "
      "VALUES (" +
      std::to_string(user_id) + ", " + std::to_string(organization_id) + ", " +
      (is_default ? "TRUE" : "FALSE") + ")");
}

int64_t CreateWarehouse(TestDatabase& db, int64_t organization_id,
                        const std::string& code,
                        const std::optional<std::string>& location_code) {
  db.Exec("INSERT INTO warehouses (organization_id, code, name) VALUES (" +
          std::to_string(organization_id) + ", '" + code + "', 'Store " + code +
          "')");
  // Several warehouses may carry the same code. With ids 3 and 7 this picks 7, the row just
  // inserted as long as ids grow.
  int64_t id = std::stoll(
      *db.Scalar("SELECT MAX(id) FROM warehouses WHERE code = '" + code + "'"));
  if (location_code) {
    db.Exec(
        "INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (" +
        std::to_string(id) + ", '" + *location_code + "', 'Shelf " +
        *location_code + "')");
  }
  return id;
}

void AllowDuplicateWarehouses(TestDatabase& db) {
  // MySQL will not drop the last index that a foreign key on the column relies on, so the plain
  // key is added in the same statement that drops the unique one.
  db.Exec(
      "ALTER TABLE warehouses DROP INDEX uk_warehouses_organization, "
      "ADD KEY idx_warehouses_organization (organization_id)");
  db.Exec(
      "ALTER TABLE warehouse_locations ADD KEY idx_locations_warehouse "
      "(warehouse_id), DROP INDEX uk_warehouse_locations_warehouse");
}

std::string Login(int port, const std::string& username,
                  const std::string& password) {
  boost::json::object body{{"username", username}, {"password", password}};
  testsupport::HttpResponse response = testsupport::Request(
      port, "POST", "/api/auth/login", {{"Content-Type", "application/json"}},
      boost::json::serialize(body));
  // Non-fatal, because ASSERT needs a function returning void. The caller carries on with an empty
  // token.
  if (response.status != 200) {
    ADD_FAILURE() << "login of " << username << ": " << response.status << " "
                  << response.body;
    return "";
  }
  return std::string(Body(response).at("data").at("token").as_string());
}

testsupport::HeaderList Bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

std::string SignToken(const std::string& secret,
                      const std::string& claims_json) {
  // The signature covers the encoded header and claims with the dot between them, as JWT
  // prescribes for HS256. The claims are encoded as given, without parsing, so expired or invented
  // ones can be signed too.
  std::string signed_part =
      util::Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." +
      util::Base64UrlEncode(claims_json);
  return signed_part + "." +
         util::Base64UrlEncode(util::HmacSha256(secret, signed_part));
}

boost::json::object Body(const testsupport::HttpResponse& response) {
  // Parsing with an error code keeps a bad body from throwing here. The test is marked failed and
  // gets an empty object, on which a later at() throws.
  boost::system::error_code error;
  boost::json::value value = boost::json::parse(response.body, error);
  if (error || !value.is_object()) {
    ADD_FAILURE() << "not a JSON object: " << response.body;
    return {};
  }
  return value.as_object();
}

std::vector<std::string> Keys(const boost::json::object& object) {
  std::vector<std::string> keys;
  for (const auto& field : object) keys.emplace_back(field.key());
  return keys;
}

::testing::AssertionResult IsFailure(const testsupport::HttpResponse& response,
                                     int status, const std::string& message) {
  // Compared as text, so key order and spacing count as well: code, message, data and nothing
  // else, as in {"code":401,"message":"...","data":null}.
  boost::json::object expected{
      {"code", status}, {"message", message}, {"data", nullptr}};
  if (response.status == status &&
      response.body == boost::json::serialize(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << response.status << " " << response.body << ", want "
         << status << " " << boost::json::serialize(expected);
}

}  // namespace identitytest
