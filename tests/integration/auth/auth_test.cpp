// Sign-in, sign-out and the authentication of signed-in routes, against the
// real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "identity_fixture.h"
#include "shared_server.h"

namespace {

using identitytest::Bearer;
using identitytest::Body;
using identitytest::IsFailure;
using identitytest::Keys;
using identitytest::Login;
using testsupport::HttpResponse;
using testsupport::Request;
using testsupport::ServerProcess;
using testsupport::TestDatabase;

// Drives one server process over HTTP for the whole AuthTest suite: each test seeds rows straight
// into the shared database through identitytest, signs in, then checks status, body and message.
// Database and server outlive a single test, so user names, role codes and organization codes
// differ from test to test, and login failures must be cleared by a success before the next test
// runs. The throttle test at the end needs to reach the lock, so it builds its own database and
// server instead.
constexpr char kJsonType[] = "application/json";

// The body goes out as given, so a test can send one with fields missing. Extra headers are
// appended after Content-Type; the throttle test uses them to pose as a proxied client.
HttpResponse PostLogin(int port, const std::string& body,
                       const testsupport::HeaderList& extra = {}) {
  testsupport::HeaderList headers = {{"Content-Type", kJsonType}};
  headers.insert(headers.end(), extra.begin(), extra.end());
  return Request(port, "POST", "/api/auth/login", headers, body);
}

std::string Credentials(const std::string& username,
                        const std::string& password) {
  return boost::json::serialize(
      boost::json::object{{"username", username}, {"password", password}});
}

class AuthTest : public testsupport::SharedServerTest<AuthTest> {
 protected:
  static void SetUpTestSuite() {
    // A null database means no server is started for the suite.
    if (TestDatabase* db = OpenDatabase("auth")) {
      StartServer(identitytest::ServerSettingsFor(*db));
    }
  }

  // Takes a header list rather than a token so that tests can leave Authorization out or malform
  // it. Its 200 or 401 is the suite's probe for whether a token is accepted.
  static HttpResponse Me(const testsupport::HeaderList& headers) {
    return Request(port(), "GET", "/api/auth/me", headers);
  }
};

TEST_F(AuthTest, LoginAnswersTokenAndUserWithoutPasswordHash) {
  int64_t north = identitytest::CreateOrganization(*db_, "LOGIN-N");
  int64_t south = identitytest::CreateOrganization(*db_, "LOGIN-S");
  int64_t id = identitytest::CreateUser(*db_, "login_alice", "alice-pass-1",
                                        {"warehouse_admin"});
  // The membership added first, with the later organization, is the default. With ids 1 for north
  // and 2 for south the rows go in as 2, 1, yet the answer must list [1, 2] and name 2 as default,
  // so neither insertion order nor the lowest id can pass for the right result.
  identitytest::AddMembership(*db_, id, south, true);
  identitytest::AddMembership(*db_, id, north);

  HttpResponse r =
      PostLogin(port(), Credentials("login_alice", "alice-pass-1"));
  ASSERT_EQ(r.status, 200) << r.body;
  // A bcrypt hash begins with "$2". Searching the raw body finds it under whatever key it might
  // appear.
  EXPECT_EQ(r.body.find("$2"), std::string::npos) << "hash leaked: " << r.body;
  EXPECT_EQ(r.body.find("password"), std::string::npos) << r.body;
  boost::json::object body = Body(r);
  EXPECT_EQ(body.at("code"), 0);
  EXPECT_EQ(body.at("message"), "success");
  const boost::json::object& data = body.at("data").as_object();
  std::string token(data.at("token").as_string());
  // A JWT is three parts joined by dots, hence exactly two dots.
  EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2) << token;

  const boost::json::object& user = data.at("user").as_object();
  // Vector comparison makes the order count: a field added, dropped or moved in the answer fails
  // here.
  EXPECT_EQ(Keys(user),
            (std::vector<std::string>{
                "organization_ids", "default_organization_id", "id", "username",
                "role", "roles", "description", "created_at"}));
  EXPECT_EQ(
      user.at("organization_ids"),
      (boost::json::array{std::min(north, south), std::max(north, south)}));
  EXPECT_EQ(user.at("default_organization_id"), south);
  EXPECT_EQ(user.at("id"), id);
  EXPECT_EQ(user.at("role"), "");
  const boost::json::array& roles = user.at("roles").as_array();
  // Fatal on purpose, since the lines below index roles[0].
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].at("code"), "warehouse_admin");
  // A role without permissions must answer an empty array, not null.
  EXPECT_EQ(roles[0].at("permissions"), boost::json::array());

  // The token signs in, and /me reads the same record from the store.
  HttpResponse me = Me(Bearer(token));
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(Body(me).at("data"), data.at("user"));
}

TEST_F(AuthTest, LoginFailuresAnswerWithoutTellingWhichPartWasWrong) {
  identitytest::CreateUser(*db_, "login_bob", "bob-pass-1");
  // The first two cases must share status and text, or the answer would reveal which user names
  // exist. The 400 cases carry one line per missing field, user name first, joined by a newline.
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"wrong password", Credentials("login_bob", "bob-pass-2"), 401,
       "invalid username or password"},
      {"unknown user", Credentials("login_nobody", "bob-pass-1"), 401,
       "invalid username or password"},
      {"no password", R"({"username":"login_bob"})", 400,
       "Key: 'LoginRequest.Password' Error:Field validation for 'Password' "
       "failed on the 'required' tag"},
      {"nothing", "{}", 400,
       "Key: 'LoginRequest.Username' Error:Field validation for 'Username' "
       "failed on the 'required' tag\n"
       "Key: 'LoginRequest.Password' Error:Field validation for 'Password' "
       "failed on the 'required' tag"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(PostLogin(port(), c.body), c.status, c.message))
        << c.name;
  }
  // Clears the two failures counted above for the tests that follow.
  Login(port(), "login_bob", "bob-pass-1");
}

TEST_F(AuthTest, AuthorizationHeaderFailures) {
  int64_t id = identitytest::CreateUser(*db_, "auth_carol", "carol-pass-1");
  std::string token = Login(port(), "auth_carol", "carol-pass-1");
  std::string tampered = token;
  tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
  // Builds the claims by hand with only the expiry left open, so the tokens below differ in
  // nothing but expiry and key. The session id is one no login ever issued.
  auto claims = [&](int64_t exp) {
    return R"({"session_id":"forged","user_id":)" + std::to_string(id) +
           R"(,"username":"auth_carol","roles":[],"exp":)" +
           std::to_string(exp) + "}";
  };
  // Expiry is in Unix seconds: now - 60 lies a minute in the past, now + 3600 an hour ahead. The
  // expired token has the right key and the foreign one a valid expiry, so each has a single
  // reason to be refused.
  int64_t now = std::time(nullptr);
  std::string expired =
      identitytest::SignToken(identitytest::kJwtSecret, claims(now - 60));
  std::string foreign =
      identitytest::SignToken("another-secret", claims(now + 3600));

  // The message shows how far the check got: no header value, then a header that is not "Bearer "
  // with something after it, then a token that does not verify. The scheme is matched
  // case-sensitively.
  struct Case {
    const char* name;
    testsupport::HeaderList headers;
    std::string message;
  } cases[] = {
      {"absent", {}, "missing authorization header"},
      {"empty", {{"Authorization", ""}}, "missing authorization header"},
      {"lower-case scheme",
       {{"Authorization", "bearer " + token}},
       "invalid authorization format"},
      {"scheme alone",
       {{"Authorization", "Bearer"}},
       "invalid authorization format"},
      {"scheme and space",
       {{"Authorization", "Bearer "}},
       "invalid authorization format"},
      {"other scheme",
       {{"Authorization", "Basic " + token}},
       "invalid authorization format"},
      {"not a token", Bearer("not-a-token"), "invalid or expired token"},
      {"tampered signature", Bearer(tampered), "invalid or expired token"},
      {"four parts", Bearer(token + ".x"), "invalid or expired token"},
      {"expired", Bearer(expired), "invalid or expired token"},
      {"other key", Bearer(foreign), "invalid or expired token"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(Me(c.headers), 401, c.message)) << c.name;
  }
  // The forging itself is sound: the same claims with a future expiry pass.
  std::string forged =
      identitytest::SignToken(identitytest::kJwtSecret, claims(now + 3600));
  // Passing with an invented session id shows that signature, expiry and user decide, not a list
  // of issued sessions.
  EXPECT_EQ(Me(Bearer(forged)).status, 200);
  EXPECT_EQ(Me(Bearer(token)).status, 200);
}

TEST_F(AuthTest, LogoutRevokesOnlyThatTokenAcrossRestarts) {
  identitytest::CreateUser(*db_, "auth_dave", "dave-pass-1");
  std::string revoked = Login(port(), "auth_dave", "dave-pass-1");
  std::string live = Login(port(), "auth_dave", "dave-pass-1");
  // Two logins of one user must differ, otherwise revoking the first token would revoke the second
  // as well.
  ASSERT_NE(revoked, live);

  HttpResponse out =
      Request(port(), "POST", "/api/auth/logout", Bearer(revoked));
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body,
            R"({"code":0,"message":"logout successful","data":null})");
  // Two routes are tried so that the refusal is seen to come from authentication in general and
  // not from a single handler.
  for (const char* target : {"/api/auth/me", "/api/auth/organizations"}) {
    EXPECT_TRUE(IsFailure(Request(port(), "GET", target, Bearer(revoked)), 401,
                          "invalid or expired token"))
        << target;
  }
  // Logging out is itself a signed-in route, so repeating it with the revoked token gives 401
  // rather than a second success.
  EXPECT_TRUE(
      IsFailure(Request(port(), "POST", "/api/auth/logout", Bearer(revoked)),
                401, "invalid or expired token"));
  EXPECT_EQ(Me(Bearer(live)).status, 200);

  // A second server on the same database knows the revocation from the
  // table alone.
  ServerProcess restarted(identitytest::ServerSettingsFor(*db_));
  ASSERT_TRUE(restarted.WaitReady()) << restarted.Stderr();
  EXPECT_TRUE(IsFailure(
      Request(restarted.port(), "GET", "/api/auth/me", Bearer(revoked)), 401,
      "invalid or expired token"));
  // The live token passes here too because ServerSettingsFor gives both servers the same signing
  // secret.
  EXPECT_EQ(
      Request(restarted.port(), "GET", "/api/auth/me", Bearer(live)).status,
      200);
}

TEST_F(AuthTest, RolesAndUserAreReadFreshOnEveryRequest) {
  // A role made for this test alone, so disabling it cannot disturb the others.
  db_->Exec("INSERT INTO roles (code, name) VALUES ('auth_temp', 'Temp')");
  int64_t id =
      identitytest::CreateUser(*db_, "auth_erin", "erin-pass-1", {"auth_temp"});
  std::string token = Login(port(), "auth_erin", "erin-pass-1");

  // Its only role disabled, the user still passes authentication.
  db_->Exec("UPDATE roles SET enabled = FALSE WHERE code = 'auth_temp'");
  HttpResponse me = Me(Bearer(token));
  ASSERT_EQ(me.status, 200) << me.body;
  // The disabled role stays in the list, marked as such, though the token was issued while it was
  // enabled.
  EXPECT_EQ(Body(me).at("data").at("roles").at(0).at("enabled"), false);

  // The token is still correctly signed and unexpired; only the user row is gone. The message,
  // "user does not exist or has been deleted", therefore differs from the one for a bad token.
  db_->Exec("DELETE FROM users WHERE id = " + std::to_string(id));
  EXPECT_TRUE(IsFailure(Me(Bearer(token)), 401, "用户不存在或已被删除"));
}

// Failed logins lock the client out; it runs its own server so the lock
// cannot reach other tests.
TEST(LoginThrottleTest, FiveFailuresLockLoginButNotSignedInRoutes) {
  if (!TestDatabase::Available()) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  TestDatabase db("throttle");
  identitytest::CreateUser(db, "throttle_fay", "fay-pass-1");
  ServerProcess server(identitytest::ServerSettingsFor(db));
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  int port = server.port();
  std::string wrong = Credentials("throttle_fay", "fay-pass-2");
  std::string right = Credentials("throttle_fay", "fay-pass-1");
  // An ASSERT inside the lambda ends only that call, not the test around it.
  auto fail = [&](int times) {
    for (int i = 0; i < times; ++i) {
      ASSERT_EQ(PostLogin(port, wrong).status, 401) << "failure " << i + 1;
    }
  };

  // A success in between clears the count.
  fail(4);
  ASSERT_EQ(PostLogin(port, right).status, 200);
  // Without the reset these would be failures five to eight: the fifth would lock, and the next
  // one would get 429 instead of the expected 401.
  fail(4);
  HttpResponse cleared = PostLogin(port, right);
  ASSERT_EQ(cleared.status, 200);
  // Kept from before the lock, because no new token can be had afterwards.
  std::string token(Body(cleared).at("data").at("token").as_string());

  // Invalid bodies are not counted; the fifth real failure locks.
  fail(4);
  // Were these counted on top of the four failures, the lock would already hold and the next wrong
  // password would get 429 instead of 401.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PostLogin(port, R"({"username":"throttle_fay"})").status, 400);
  }
  // The fifth failure is itself still answered 401; the lock shows from the following request on.
  fail(1);
  const std::string locked = "too many login attempts, please try again later";
  // Even the right password is refused while the lock holds.
  EXPECT_TRUE(IsFailure(PostLogin(port, right), 429, locked));
  // A proxy header from an untrusted peer does not name another client.
  EXPECT_TRUE(IsFailure(PostLogin(port, right,
                                  {{"X-Forwarded-For", "203.0.113.9"},
                                   {"X-Real-IP", "203.0.113.9"}}),
                        429, locked));
  EXPECT_EQ(Request(port, "GET", "/api/auth/me", Bearer(token)).status, 200);
}

}  // namespace
