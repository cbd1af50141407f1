// Every API route, found in the server's own route table, against requests
// that must not get through: missing, forged, expired and revoked tokens;
// members calling administrator routes; and a member of one organization
// pointing at another organization's rows, in its own organization and in
// the other's. A route the samples do not know fails the matrix.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "handler/handler.h"
#include "http/router.h"
#include "http/websocket_hub.h"
#include "http_client.h"
#include "identity_fixture.h"
#include "middleware/auth.h"
#include "middleware/organization.h"
#include "middleware/rate_limiter.h"
#include "organization_data.h"
#include "route_samples.h"
#include "server_process.h"
#include "test_database.h"
#include "util/crypto.h"

namespace accesstest {
namespace {

namespace json = boost::json;
using identitytest::IsFailure;
using testsupport::HttpResponse;
using testsupport::TestDatabase;

// Shared by the members of both organizations.
constexpr char kMemberPassword[] = "member-pass-1";
// The message a 403 must carry when a member names an organization it does not belong to.
constexpr char kInaccessible[] = "当前公司不可访问";

// The API routes as the server registers them, read from a router built by
// the same code; the database is never reached.
std::vector<http::RouteDescription> ApiRoutes(const std::string& dsn) {
  auto pool = database::Pool::Open(dsn);
  // The empty table returned here makes the fixture's SetUp fail, so a pool that cannot open does
  // not pass as a matrix without routes.
  if (!pool) {
    ADD_FAILURE() << pool.error().text();
    return {};
  }
  http::WebSocketHub hub;
  handler::Handler api(*pool, "unused", hub);
  http::Router router;
  api.RegisterRoutes(router);
  return router.Routes();
}

bool Runs(const http::RouteDescription& route, std::string_view middleware) {
  return std::find(route.chain.begin(), route.chain.end(), middleware) !=
         route.chain.end();
}

// What the route's chain checks.
Access AccessOf(const http::RouteDescription& route) {
  // The authentication middleware decides first: without it the route counts as open, whatever
  // else its chain holds. With it, the organization and administrator checks select one of the
  // four remaining levels.
  if (!Runs(route, middleware::kAuthMiddlewareName)) return Access::kOpen;
  bool member = Runs(route, middleware::kOrganizationMiddlewareName);
  if (Runs(route, middleware::kAdminOnlyName)) {
    return member ? Access::kMemberAdministrator : Access::kAdministrator;
  }
  return member ? Access::kMember : Access::kSignedIn;
}

// Lines only in `before` ("- ") and only in `after` ("+ ").
std::string LineChanges(const std::string& before, const std::string& after) {
  // Multisets keep the lines sorted, so the order in which rows were listed does not show up as a
  // change. A final newline adds no empty line.
  auto lines = [](const std::string& text) {
    std::multiset<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      found.insert(text.substr(start, end - start));
      start = end + 1;
    }
    return found;
  };
  std::multiset<std::string> old_lines = lines(before);
  std::multiset<std::string> new_lines = lines(after);
  std::string changes;
  for (const std::string& line : old_lines) {
    if (!new_lines.contains(line)) changes += "- " + line + "\n";
  }
  for (const std::string& line : new_lines) {
    if (!old_lines.contains(line)) changes += "+ " + line + "\n";
  }
  return changes;
}

// Works byte by byte. Taking the character as unsigned char matters because tolower is undefined
// for negative values, which bytes of UTF-8 text can be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  return text;
}

// Everything the tests share. Environment::SetUp fills it step by step, and Send and Populate read
// the server's port and the administrator token from it, so they work only after those steps.
// Members are destroyed in reverse order, which takes the server down before the database it uses.
struct World {
  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<testsupport::ServerProcess> server;
  std::vector<http::RouteDescription> routes;
  OrganizationRows a;
  OrganizationRows b;
  std::string admin_token;
  std::string member_token;  // a member of organization a
  std::string member_name;
  int64_t admin_id = 0;
  // Texts found only in organization b's rows, lower case.
  std::vector<std::string> b_texts;
};

// Owned by Environment. It stays null when there is no test database, and the fixture then skips
// each test.
World* world = nullptr;

// The overload for set-up requests, which takes the token and a JSON value directly. A null body
// sends neither text nor a Content-Type header. The matrix uses the overload taking a Call, which
// can also leave the token out.
HttpResponse Send(const std::string& token, int64_t organization,
                  const std::string& method, const std::string& target,
                  const json::value& body = nullptr) {
  testsupport::HeaderList headers = identitytest::Bearer(token);
  headers.emplace_back("X-Organization-ID", std::to_string(organization));
  std::string text;
  if (!body.is_null()) {
    headers.emplace_back("Content-Type", "application/json");
    text = json::serialize(body);
  }
  return testsupport::Request(world->server->port(), method, target, headers,
                              text);
}

// The id of the row a set-up request must have created.
int64_t Created(const HttpResponse& response) {
  // The expectation records a wrong status without stopping, so the answer's shape is checked as
  // well before `id` is read. A missing id yields 0 and a second failure that shows the body.
  EXPECT_TRUE(response.status == 200 || response.status == 201)
      << response.body;
  json::object body = identitytest::Body(response);
  const json::value* data = body.if_contains("data");
  if (data == nullptr || !data->is_object() ||
      !data->as_object().contains("id")) {
    ADD_FAILURE() << "no id in " << response.body;
    return 0;
  }
  return data->at("id").as_int64();
}

// The organization's rows, made through the API the way its users would.
void Populate(OrganizationRows& r, const std::string& member_token) {
  const std::string& admin = world->admin_token;
  const std::string& m = r.marker;
  int64_t org = r.organization;
  // For the marker "qzbx" and the stem "W" this gives the code "qzbxW" and the name "qzbx W".
  // Leaked finds b's rows by this marker, so texts added to Populate should carry it too.
  auto named = [&m](const std::string& stem) {
    return json::object{{"code", m + stem}, {"name", m + " " + stem}};
  };
  // The order matters, because later requests use the ids returned by earlier ones: the location
  // sits under the warehouse, the subcategory under the category, and the material needs both the
  // subcategory and the unit.
  r.warehouse =
      Created(Send(admin, org, "POST", "/api/warehouses", named("W")));
  r.location = Created(
      Send(admin, org, "POST",
           "/api/warehouses/" + std::to_string(r.warehouse) + "/locations",
           named("L")));
  r.category = Created(
      Send(admin, org, "POST", "/api/material-categories", named("TOP")));
  json::object sub = named("SUB");
  sub["parent_id"] = r.category;
  r.subcategory =
      Created(Send(admin, org, "POST", "/api/material-categories", sub));
  r.unit = Created(Send(admin, org, "POST", "/api/units", named("U")));
  r.code_rule = Created(Send(admin, org, "POST", "/api/code-rules",
                             json::object{{"category_id", r.subcategory},
                                          {"prefix", m},
                                          {"sequence_length", 4}}));
  r.partner = Created(Send(admin, org, "POST", "/api/partners",
                           json::object{{"partner_code", m + "P"},
                                        {"legal_name", m + " Ltd"},
                                        {"is_supplier", true}}));
  r.material = Created(Send(admin, org, "POST", "/api/materials",
                            json::object{{"material_code", m + "0001"},
                                         {"name", m + " bolt"},
                                         {"spec", m + " spec"},
                                         {"category_id", r.subcategory},
                                         {"base_unit_id", r.unit}}));
  // The inbound order brings in 50 of the material before the outbound order and the application
  // each ask for 2.
  json::array received{json::object{
      {"material_id", r.material}, {"quantity", 50}, {"warning_stock", 5}}};
  r.inbound = Created(Send(admin, org, "POST", "/api/inbound",
                           json::object{{"handler", m + " handler"},
                                        {"supplier", m + " supplier"},
                                        {"remark", m + " remark"},
                                        {"items", received}}));
  json::array issued{
      json::object{{"material_id", r.material}, {"quantity", 2}}};
  r.outbound = Created(Send(admin, org, "POST", "/api/outbound",
                            json::object{{"receiver", m + " receiver"},
                                         {"remark", m + " remark"},
                                         {"items", issued}}));
  // The one row created with the member's token; the others use the administrator's.
  r.application = Created(
      Send(member_token, org, "POST", "/api/applications",
           json::object{{"purpose", m + " purpose"}, {"items", issued}}));
}

// Builds the world once before the first test and removes it after the last. Organizations, users
// and memberships are set up through the database; then the server starts, the users log in, and
// Populate creates the remaining rows through the API, for which it needs their tokens.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!TestDatabase::Available()) return;
    world = new World;
    world->db = std::make_unique<TestDatabase>("access");
    TestDatabase& db = *world->db;
    world->routes = ApiRoutes(db.Dsn());

    int64_t role = std::stoll(
        *db.Scalar("SELECT id FROM roles WHERE code = 'warehouse_admin'"));
    // The markers must differ from each other and be unlikely in ordinary answers, since Leaked
    // reports an answer that contains b's marker anywhere.
    world->a = {.organization = identitytest::CreateOrganization(db, "ACC-A"),
                .marker = "kwdv",
                .role = role};
    // The strings given for b's organization and user contain the marker as well. Leaked
    // lower-cases the answer, so the capitals in "ACC-QZBX" still match.
    world->b = {
        .organization = identitytest::CreateOrganization(db, "ACC-QZBX"),
        .marker = "qzbx",
        .role = role};
    world->member_name = "member_a";
    world->a.member = identitytest::CreateUser(
        db, world->member_name, kMemberPassword, {"warehouse_admin"});
    world->b.member = identitytest::CreateUser(
        db, "member_qzbx", kMemberPassword, {"warehouse_admin"});
    // Each user joins only its own organization. The last test depends on a's member having no
    // membership in b.
    identitytest::AddMembership(db, world->a.member, world->a.organization,
                                true);
    identitytest::AddMembership(db, world->b.member, world->b.organization,
                                true);

    testsupport::ServerSettings settings = identitytest::ServerSettingsFor(db);
    settings.workdir = testsupport::MakeTempDir("access");
    world->server = std::make_unique<testsupport::ServerProcess>(settings);
    // The logins and API calls below need a server that answers, so a failed start ends the set-up
    // here and prints the server's error output.
    ASSERT_TRUE(world->server->WaitReady()) << world->server->Stderr();
    // The server creates its administrator at start.
    world->admin_id =
        std::stoll(*db.Scalar("SELECT id FROM users WHERE username = 'admin'"));
    int port = world->server->port();
    world->admin_token =
        identitytest::Login(port, "admin", identitytest::kAdminPassword);
    world->member_token =
        identitytest::Login(port, world->member_name, kMemberPassword);
    // Comes after the administrator's login, because Populate takes that token from world and only
    // the member's as an argument.
    Populate(world->a, world->member_token);
    Populate(world->b,
             identitytest::Login(port, "member_qzbx", kMemberPassword));

    // Populate does not choose the order numbers, so they may lack the marker and are read back
    // from the database. If one is missing, the marker stands in for it: an empty text would be
    // found in every answer and reported as a leak.
    world->b_texts = {world->b.marker};
    for (const char* order : {"inbound", "outbound"}) {
      std::string table = std::string(order) + "_orders";
      std::string id =
          std::to_string(order == std::string("inbound") ? world->b.inbound
                                                         : world->b.outbound);
      world->b_texts.push_back(
          Lower(db.Scalar("SELECT " + std::string(order) + "_no FROM " + table +
                          " WHERE id = " + id)
                    .value_or(world->b.marker)));
    }
  }

  // Also covers a set-up that returned early, since deleting a null pointer does nothing.
  void TearDown() override {
    delete world;
    world = nullptr;
  }
};

// Registers the environment during static initialisation, before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

// One request of the matrix, its path filled from one organization's rows
// and its body and query from another's (often the same).
struct Call {
  std::string method;
  std::string target;
  // Empty when the request has no body; Send then leaves the header out.
  std::string content_type;
  std::string body;
};

// Nullopt, with a failure, when the sample cannot fill the route's path.
std::optional<Call> Fill(const http::RouteDescription& route,
                         const RouteSample& sample,
                         const OrganizationRows& path_rows,
                         const OrganizationRows& body_rows) {
  Call call;
  call.method = route.method;
  size_t start = 0;
  // Takes one segment at a time together with its leading slash: "/api/items/:id" gives "/api",
  // "/items" and "/:id", and the last becomes "/7" when the row's id is 7.
  while (start < route.pattern.size()) {
    size_t end = route.pattern.find('/', start + 1);
    if (end == std::string::npos) end = route.pattern.size();
    std::string segment = route.pattern.substr(start, end - start);
    if (segment.starts_with("/:")) {
      auto param = sample.params.find(segment.substr(2));
      if (param == sample.params.end()) {
        ADD_FAILURE() << route.method << " " << route.pattern
                      << ": no row for the path parameter " << segment;
        return std::nullopt;
      }
      // The sample maps a parameter name to a member of OrganizationRows rather than to a value,
      // so one sample serves both organizations.
      segment = "/" + std::to_string(path_rows.*(param->second));
    }
    call.target += segment;
    start = end;
  }
  // Appended as it is, so the sample's query text has to bring its own question mark.
  if (sample.query) call.target += sample.query(body_rows);
  // A multipart body takes precedence over a JSON one and does not depend on the rows.
  if (sample.multipart) {
    call.content_type = MultipartContentType();
    call.body = MultipartBody();
  } else if (sample.body) {
    call.content_type = "application/json";
    call.body = json::serialize(sample.body(body_rows));
  }
  return call;
}

// Without a token the Authorization header is left out entirely, which is what the "missing" case
// of the token test needs. The organization header is sent in either case.
HttpResponse Send(const Call& call, const std::optional<std::string>& token,
                  int64_t organization) {
  testsupport::HeaderList headers;
  if (token) headers.emplace_back("Authorization", "Bearer " + *token);
  headers.emplace_back("X-Organization-ID", std::to_string(organization));
  if (!call.content_type.empty()) {
    headers.emplace_back("Content-Type", call.content_type);
  }
  return testsupport::Request(world->server->port(), call.method, call.target,
                              headers, call.body);
}

// A JSON object body that also names the organization and the rows of the
// path, as a client may try (records carry their ids): the server must take
// them from the header and the path. Fields the sample sets stay.
void ClaimRows(Call& call, const RouteSample& sample,
               const OrganizationRows& rows) {
  // Works on the body Fill has produced, so it has to run after Fill. Multipart and absent bodies
  // are left as they are, and so is JSON that is not an object.
  if (call.content_type != "application/json") return;
  json::value body = json::parse(call.body);
  if (!body.is_object()) return;
  json::object& fields = body.as_object();
  auto claim = [&fields](const std::string& key, int64_t value) {
    if (!fields.contains(key)) fields[key] = value;
  };
  claim("organization_id", rows.organization);
  for (const auto& [name, row] : sample.params) {
    // materialId -> material_id
    std::string key;
    for (char ch : name) {
      // A name without capitals is claimed unchanged: a parameter "id" adds the field "id" with
      // the number of the path's row.
      if (std::isupper(static_cast<unsigned char>(ch))) {
        key += '_';
        key += char(std::tolower(static_cast<unsigned char>(ch)));
      } else {
        key += ch;
      }
    }
    claim(key, rows.*row);
  }
  call.body = json::serialize(body);
}

class AccessMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so the tests can use world without
    // checking it.
    if (world == nullptr) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
    // With an empty table the loops over the routes would send nothing and still pass.
    ASSERT_FALSE(world->routes.empty());
  }

  static TestDatabase& db() { return *world->db; }

  // The route's sample; nullptr, with a failure, when there is none.
  static const RouteSample* SampleFor(const http::RouteDescription& route) {
    const auto& samples = RouteSamples();
    // Samples are keyed by method and pattern, as in "POST /api/warehouses", and the pattern must
    // match the registered one exactly, parameter names included.
    auto found = samples.find(route.method + " " + route.pattern);
    if (found == samples.end()) {
      ADD_FAILURE() << route.method << " " << route.pattern
                    << " is in the route table but has no sample request";
      return nullptr;
    }
    return &found->second;
  }

  // The claims of a token for the administrator, valid until `exp`.
  static std::string AdminClaims(int64_t exp) {
    // The claims name the real administrator's id, so a server that trusted them without checking
    // the signature would grant access. The session id is invented.
    return json::serialize(json::object{{"session_id", "forged-session"},
                                        {"user_id", world->admin_id},
                                        {"username", "admin"},
                                        {"roles", json::array{"super_admin"}},
                                        {"exp", exp}});
  }

  // Which of organization b's texts and ids the answer carries. Ids count
  // under the keys that name them, since rows without text (stock logs)
  // show only ids.
  static std::string Leaked(const HttpResponse& response) {
    // The texts in b_texts are lower case, so the answer has to be lowered before the search.
    std::string body = Lower(response.body);
    std::string leaked;
    for (const std::string& text : world->b_texts) {
      if (body.find(text) != std::string::npos) leaked += text + " ";
    }
    const OrganizationRows& b = world->b;
    // The plain key "id" is absent, because rows of different tables can have the same number.
    // Only the top category is listed under "parent_id", as it is the only category of b that
    // Populate gives a child.
    const std::map<std::string, std::set<int64_t>> ids = {
        {"organization_id", {b.organization}},
        {"material_id", {b.material}},
        {"category_id", {b.category, b.subcategory}},
        {"parent_id", {b.category}},
        {"base_unit_id", {b.unit}},
        {"warehouse_id", {b.warehouse}},
        {"location_id", {b.location}}};
    // An answer that is not JSON sets the error instead of throwing, and the walk below is
    // skipped. The text search above has already covered it.
    boost::system::error_code error;
    json::value answer = json::parse(response.body, error);
    // Walks the document with a stack of its own instead of recursion. The pointers stay valid
    // because `answer` is not modified meanwhile.
    std::vector<const json::value*> pending = {&answer};
    while (!error && !pending.empty()) {
      const json::value* value = pending.back();
      pending.pop_back();
      if (value->is_array()) {
        for (const json::value& item : value->as_array()) {
          pending.push_back(&item);
        }
      }
      if (!value->is_object()) continue;
      for (const auto& [key, field] : value->as_object()) {
        auto named = ids.find(key);
        if (named != ids.end() && field.is_int64() &&
            named->second.contains(field.as_int64())) {
          leaked +=
              std::string(key) + "=" + std::to_string(field.as_int64()) + " ";
        }
        // Pushed whether or not it matched, so objects nested at any depth are searched; plain
        // values are discarded when popped.
        pending.push_back(&field);
      }
    }
    return leaked;
  }
};

// Compares the route table with the samples in both directions, without sending a request. The
// other tests rely on this agreement when they choose routes and build calls.
TEST_F(AccessMatrixTest, EveryRouteHasASampleAndKnownGuards) {
  const std::vector<std::string_view> known = {
      middleware::kAuthMiddlewareName, middleware::kOrganizationMiddlewareName,
      middleware::kAdminOnlyName, middleware::kRateLimitMiddlewareName};
  std::set<std::string> listed;
  for (const http::RouteDescription& route : world->routes) {
    std::string key = route.method + " " + route.pattern;
    listed.insert(key);
    for (const std::string& name : route.chain) {
      // AccessOf ignores names it does not look for, so a new guard would otherwise leave the
      // route classified as if it were not there.
      EXPECT_NE(std::find(known.begin(), known.end(), name), known.end())
          << key << " runs middleware the matrix does not know: \"" << name
          << "\"";
    }
    const RouteSample* sample = SampleFor(route);
    if (sample == nullptr) continue;
    // A guard dropped from (or added to) the table shows here.
    EXPECT_EQ(int(AccessOf(route)), int(sample->access))
        << key << ": the route table and the sample name different users";
    // The user the later checks need is known when they run.
    if (AccessOf(route) != Access::kOpen) {
      // The chain cannot be empty here: a route that is not open has the authentication middleware
      // in it.
      EXPECT_EQ(route.chain.front(), middleware::kAuthMiddlewareName) << key;
    }
    for (const auto& [name, row] : sample->params) {
      EXPECT_NE(route.pattern.find("/:" + name), std::string::npos)
          << key << " has no parameter " << name;
    }
    // The result is not needed. The call is made for the failure it records when a path parameter
    // has no row in the sample.
    Fill(route, *sample, world->a, world->a);
  }
  // The other tests start from the route table and would never notice a sample whose route has
  // gone.
  for (const auto& [key, sample] : RouteSamples()) {
    EXPECT_TRUE(listed.contains(key)) << key << " is no longer a route";
  }
}

// Sends each protected route six bad tokens and expects a 401 with the matching message, and an
// unchanged database after them.
TEST_F(AccessMatrixTest, TokenProtectedRoutesRefuseBadTokens) {
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  std::string member = world->member_token;
  // A token is header, claims and signature joined by dots. The first piece keeps the header with
  // its dot and the last keeps the signature with the dot before it, so only the claims are
  // replaced under the member's own signature.
  std::string forged_claims = member.substr(0, member.find('.') + 1) +
                              util::Base64UrlEncode(AdminClaims(now + 3600)) +
                              member.substr(member.rfind('.'));
  // Logs in afresh, because the logout below would otherwise be aimed at world->admin_token, which
  // a later test still uses.
  std::string revoked = identitytest::Login(world->server->port(), "admin",
                                            identitytest::kAdminPassword);
  ASSERT_EQ(
      Send(revoked, world->a.organization, "POST", "/api/auth/logout").status,
      200);
  struct Token {
    std::string name;
    std::optional<std::string> value;
    std::string message;
  };
  // The administrator claims run for another 3600 seconds, except in the expired case, which ended
  // one second ago. Expiry therefore cannot be the reason the other forged tokens are refused.
  const std::vector<Token> tokens = {
      {"missing", std::nullopt, "missing authorization header"},
      {"claims changed under the signature", forged_claims,
       "invalid or expired token"},
      {"unsigned",
       util::Base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." +
           util::Base64UrlEncode(AdminClaims(now + 3600)) + ".",
       "invalid or expired token"},
      {"signed with another key",
       identitytest::SignToken("another-key", AdminClaims(now + 3600)),
       "invalid or expired token"},
      {"expired",
       identitytest::SignToken(identitytest::kJwtSecret, AdminClaims(now - 1)),
       "invalid or expired token"},
      {"revoked", revoked, "invalid or expired token"},
  };
  for (const http::RouteDescription& route : world->routes) {
    if (!Runs(route, middleware::kAuthMiddlewareName)) continue;
    const RouteSample* sample = SampleFor(route);
    if (sample == nullptr) continue;
    // Path and body both use a's own rows, so the token is what is wrong with the request. The
    // same call is repeated for each token.
    std::optional<Call> call = Fill(route, *sample, world->a, world->a);
    if (!call) continue;
    // Taken once per route, so a change found after the loop points at the route but not at the
    // token that caused it.
    std::string before = DatabaseChecksum(db());
    for (const Token& token : tokens) {
      EXPECT_TRUE(IsFailure(Send(*call, token.value, world->a.organization),
                            401, token.message))
          << call->method << " " << call->target << " with a token "
          << token.name;
    }
    EXPECT_EQ(DatabaseChecksum(db()), before)
        << call->method << " " << call->target;
  }
}

// Uses a's member inside its own organization and with its own rows, which leaves the lack of
// administrator rights as the ground for refusal.
TEST_F(AccessMatrixTest, AdministratorRoutesRefuseMembers) {
  for (const http::RouteDescription& route : world->routes) {
    const RouteSample* sample = SampleFor(route);
    if (sample == nullptr) continue;
    bool in_chain = Runs(route, middleware::kAdminOnlyName);
    // Some routes check for an administrator in the handler instead of the chain. Their samples
    // give the status and message to expect, and a status of 0 marks a route without such a check.
    if (!in_chain && sample->handler_admin_status == 0) continue;
    std::optional<Call> call = Fill(route, *sample, world->a, world->a);
    if (!call) continue;
    std::string before = DatabaseChecksum(db());
    HttpResponse answer =
        Send(*call, world->member_token, world->a.organization);
    if (in_chain) {
      EXPECT_TRUE(IsFailure(answer, 403, "admin access required"))
          << call->method << " " << call->target;
    } else {
      EXPECT_TRUE(IsFailure(answer, sample->handler_admin_status,
                            sample->handler_admin_message))
          << call->method << " " << call->target;
    }
    EXPECT_EQ(DatabaseChecksum(db()), before)
        << call->method << " " << call->target;
  }
}

// Plays a's member, or the administrator acting in a, against b's rows. b's data and the
// references between organizations are read once at the start and then carried along as baselines
// from one request to the next.
TEST_F(AccessMatrixTest, NoRouteReachesAnotherOrganizationsRows) {
  std::string b_data = OrganizationData(db(), world->b.organization);
  std::string references = CrossOrganizationReferences(db());
  // The set-up must leave no reference between the organizations, or the comparisons below would
  // start from a baseline that already contains one.
  ASSERT_EQ(references, "");
  int port = world->server->port();
  for (const http::RouteDescription& route : world->routes) {
    if (!Runs(route, middleware::kAuthMiddlewareName)) continue;
    const RouteSample* sample = SampleFor(route);
    if (sample == nullptr) continue;
    bool admin_only = Runs(route, middleware::kAdminOnlyName) ||
                      sample->handler_admin_status != 0;
    bool scoped = Runs(route, middleware::kOrganizationMiddlewareName);
    // Administration spans organizations by design.
    if (admin_only && !scoped) continue;
    // Administrators may act in b; they try b's rows from within a.
    std::string token = admin_only ? world->admin_token : world->member_token;
    // Such a route would end the session of the shared member token and make later routes answer
    // 401, so it gets a login of its own.
    if (sample->ends_session) {
      token = identitytest::Login(port, world->member_name, kMemberPassword);
    }

    struct Attempt {
      const OrganizationRows& path;
      std::string what;
    };
    std::vector<Attempt> attempts = {{world->b, "b's rows in a"}};
    // Without path parameters this attempt would repeat the first one, and without a JSON body
    // there are no fields to carry b's ids.
    if (!sample->params.empty() && sample->body) {
      attempts.push_back({world->a, "a's path with b's rows in the body"});
    }
    for (const Attempt& attempt : attempts) {
      // The body and query come from b in both attempts. If Fill fails, it has already recorded
      // why, and since that depends on the sample and not on the rows, the next attempt would fail
      // the same way.
      std::optional<Call> call = Fill(route, *sample, attempt.path, world->b);
      if (!call) break;
      ClaimRows(*call, *sample, world->b);
      // No status is expected, because a route that ignores the foreign ids may rightly succeed.
      // The attempt is judged by what the answer reveals and what the database holds afterwards.
      HttpResponse answer = Send(*call, token, world->a.organization);
      std::string where = call->method + " " + call->target + " (" +
                          attempt.what + "): " + std::to_string(answer.status);
      EXPECT_EQ(Leaked(answer), "") << where << " " << answer.body;
      // Each fault is reported once, by the request that made it.
      std::string now = OrganizationData(db(), world->b.organization);
      EXPECT_EQ(LineChanges(b_data, now), "") << where;
      b_data = now;
      // b's own data can stay the same while a row of a comes to refer to one of b's, so the
      // references are compared separately.
      std::string now_references = CrossOrganizationReferences(db());
      EXPECT_EQ(now_references, references) << where;
      references = now_references;
    }

    // The member names b itself, which it does not belong to; the
    // organization check comes before any administrator check.
    if (scoped) {
      // The path, the body and the header all name b and agree with each other, so the refusal has
      // to come from the missing membership and not from a mismatch between rows.
      std::optional<Call> call = Fill(route, *sample, world->b, world->b);
      if (!call) continue;
      std::string before = DatabaseChecksum(db());
      // The member's token is used for administrator routes as well. Expecting kInaccessible
      // instead of the administrator message shows which of the two checks answered.
      EXPECT_TRUE(
          IsFailure(Send(*call, world->member_token, world->b.organization),
                    403, kInaccessible))
          << call->method << " " << call->target << " in b";
      EXPECT_EQ(DatabaseChecksum(db()), before)
          << call->method << " " << call->target << " in b";
    }
  }
}

}  // namespace
}  // namespace accesstest
