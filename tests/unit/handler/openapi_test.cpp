// The API description against the route table it is generated from: every
// route is described, listed once under its method, with what its chain
// asks for and what its description adds.

#include "handler/openapi.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <set>
#include <string>
#include <vector>

#include "database/pool.h"
#include "handler/handler.h"
#include "http/websocket_hub.h"

namespace openapitest {
namespace {

namespace bj = boost::json;

// The server's API routes and the document's own route, in a router built
// by the same code; no database is reached.
class OpenApiTest : public testing::Test {
 protected:
  // Runs once for the suite, as the tests only read the router and the document. The pool result,
  // hub and handler are locals that end with this method, so the tests list routes and dispatch no
  // requests through router_.
  static void SetUpTestSuite() {
    auto pool = database::Pool::Open("root@tcp(127.0.0.1:9)/unused");
    ASSERT_TRUE(pool) << pool.error().text();
    http::WebSocketHub hub;
    handler::Handler api(*pool, "unused", hub);
    router_ = new http::Router;
    api.RegisterRoutes(*router_);
    // Registered before Routes() is read below, so the document describes its own route too.
    handler::ServeOpenApiDocument(*router_);
    document_ =
        new bj::value(bj::parse(handler::OpenApiDocument(router_->Routes())));
  }
  static void TearDownTestSuite() {
    delete document_;
    delete router_;
  }

  // The operation of "METHOD /api/path/{param}".
  static const bj::object& Operation(const std::string& method,
                                     const std::string& path) {
    // at() throws on a missing key, so an absent path or method fails the test. The method must be
    // in lower case, as OpenAPI spells it.
    return document_->at("paths").at(path).at(method).as_object();
  }

  static http::Router* router_;
  static bj::value* document_;
};

http::Router* OpenApiTest::router_ = nullptr;
bj::value* OpenApiTest::document_ = nullptr;

// Turns a router method such as "GET" into the document's key "get".
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

// "/api/stock/:materialId" -> "/api/stock/{materialId}"
std::string Templated(const std::string& pattern) {
  std::string path;
  bool in_parameter = false;
  for (char c : pattern) {
    if (c == ':') {
      path += '{';
      in_parameter = true;
    } else if (c == '/' && in_parameter) {
      // The slash ends the parameter: "/a/:id/b" becomes "/a/{id}/b".
      path += "}/";
      in_parameter = false;
    } else {
      path += c;
    }
  }
  // A parameter at the end of the pattern has no slash after it to close the brace.
  if (in_parameter) path += '}';
  return path;
}

// Proves a one-to-one match in steps: each route finds its operation, no operationId repeats, and
// the counts agree, so the document holds no operation without a route. Two routes landing on the
// same operation would show up as a repeated id.
TEST_F(OpenApiTest, EveryRouteIsDescribedOnce) {
  std::vector<std::string> undescribed =
      handler::UndescribedRoutes(router_->Routes());
  std::string listed;
  for (const std::string& route : undescribed) listed += route + "\n";
  EXPECT_TRUE(undescribed.empty())
      << "routes registered without a RouteDoc (see handler/route_doc.h):\n"
      << listed;

  size_t routes = 0;
  std::set<std::string> operation_ids;
  for (const http::RouteDescription& route : router_->Routes()) {
    ++routes;
    const bj::object& operation =
        Operation(Lower(route.method), Templated(route.pattern));
    std::string id(operation.at("operationId").as_string());
    EXPECT_TRUE(operation_ids.insert(id).second) << "operationId " << id;
  }
  size_t operations = 0;
  for (const auto& path : document_->at("paths").as_object()) {
    // Counts each key under a path as an operation, so a key other than a method at this level
    // would upset the total.
    operations += path.value().as_object().size();
  }
  EXPECT_EQ(operations, routes);
}

// "/outside" does not lie under /api, and it is neither reported nor put in the document. The
// undescribed API route is still listed, flagged with x-undescribed, and its path parameter is
// taken from the pattern.
TEST_F(OpenApiTest, RouteWithoutDescriptionIsMarked) {
  http::Router router;
  router.GET("/api/bare/:id", [](http::Context&) {});
  router.GET("/outside", [](http::Context&) {});
  EXPECT_EQ(handler::UndescribedRoutes(router.Routes()),
            std::vector<std::string>{"GET /api/bare/:id"});
  bj::value document = bj::parse(handler::OpenApiDocument(router.Routes()));
  const bj::object& paths = document.at("paths").as_object();
  EXPECT_EQ(paths.size(), 1u);
  const bj::value& operation = paths.at("/api/bare/{id}").at("get");
  EXPECT_EQ(operation.at("x-undescribed"), true);
  EXPECT_EQ(operation.at("parameters").at(0).at("name"), "id");
}

// What the chain checks shows in security, headers and failures.
TEST_F(OpenApiTest, ChainsShowInSecurityHeadersAndFailures) {
  struct Case {
    std::string method;
    std::string path;
    bool bearer;
    bool organization;
    // The exact set of 4xx and 5xx answers; an extra one fails the case as well as a missing one.
    std::set<std::string> failures;
  };
  const Case cases[] = {
      // A route that takes a body may answer 413.
      {"post",
       "/api/auth/login",
       false,
       false,
       {"400", "401", "413", "429", "500", "503"}},
      {"get", "/api/auth/me", true, false, {"401", "404", "500", "503"}},
      {"post",
       "/api/auth/websocket-ticket",
       true,
       true,
       {"400", "401", "403", "500", "503"}},
      // A sort outside the list's columns answers 400.
      {"get", "/api/users", true, false, {"400", "401", "403", "500", "503"}},
      {"get",
       "/api/materials/{id}",
       true,
       true,
       {"400", "401", "403", "404", "500", "503"}},
      {"post",
       "/api/inbound",
       true,
       true,
       {"400", "401", "403", "409", "413", "422", "500", "503"}},
      {"get", "/api/openapi.json", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const bj::object& operation = Operation(c.method, c.path);
    // In OpenAPI an empty array means no authentication; a bearer route names its scheme with no
    // scopes.
    EXPECT_EQ(operation.at("security"),
              c.bearer ? bj::parse(R"([{"bearerAuth":[]}])") : bj::parse("[]"));
    bool organization = false;
    // An operation may lack this key, and at() would throw then.
    if (const bj::value* parameters = operation.if_contains("parameters")) {
      for (const bj::value& parameter : parameters->as_array()) {
        // The header is recognized by its whole $ref object, so an operation that wrote the
        // parameter out in place would not count.
        organization |=
            parameter ==
            bj::parse(R"({"$ref":"#/components/parameters/OrganizationID"})");
      }
    }
    EXPECT_EQ(organization, c.organization);
    std::set<std::string> failures;
    for (const auto& response : operation.at("responses").as_object()) {
      // Success answers stay out of the comparison.
      if (response.key().starts_with("4") || response.key().starts_with("5")) {
        failures.insert(std::string(response.key()));
      }
    }
    EXPECT_EQ(failures, c.failures);
  }
}

// Follows one create route from its request schema to its answer, then looks at an upload body and
// a query parameter. JSON arrays compare in order and objects regardless of key order, so the
// sequence inside "required" and "enum" matters.
TEST_F(OpenApiTest, BodiesAndAnswersComeFromTheRecords) {
  const bj::object& create = Operation("post", "/api/inbound");
  const bj::value& body = create.at("requestBody")
                              .at("content")
                              .at("application/json")
                              .at("schema");
  EXPECT_EQ(body.at("required"),
            bj::parse(R"(["handler","supplier","items"])"));
  // The line limits bindLines checks, beside the record's own rules.
  const bj::value& lines = body.at("properties").at("items");
  EXPECT_EQ(lines.at("minItems"), 1);
  EXPECT_EQ(lines.at("maxItems"), 500);
  // Quantities run from 1 to 2147483647, the int32 maximum, although the format is int64. The ban
  // on 0 adds nothing to exclusiveMinimum, but the comparison is exact, so both have to be there.
  EXPECT_EQ(lines.at("items").at("properties").at("quantity"),
            bj::parse(R"({"type":"integer","format":"int64",
                          "not":{"const":0},"exclusiveMinimum":0,
                          "maximum":2147483647})"));
  EXPECT_EQ(create.at("responses")
                .at("201")
                .at("content")
                .at("application/json")
                .at("schema")
                .at("properties")
                .at("data"),
            bj::parse(R"({"$ref":"#/components/schemas/InboundOrder"})"));
  // The $ref above must have a target, with the record's fields in it.
  EXPECT_TRUE(document_->at("components")
                  .at("schemas")
                  .at("InboundOrder")
                  .at("properties")
                  .as_object()
                  .contains("inbound_no"));

  const bj::value& upload =
      Operation("post", "/api/upload").at("requestBody").at("content");
  EXPECT_EQ(upload.at("multipart/form-data").at("schema").at("required"),
            bj::parse(R"(["image"])"));

  // Query rules as the handler enforces them.
  const bj::value* status = nullptr;
  for (const bj::value& parameter :
       Operation("get", "/api/materials").at("parameters").as_array()) {
    // A parameter given as a $ref has no name of its own, and at() would throw on it.
    if (parameter.as_object().if_contains("name") &&
        parameter.at("name") == "status") {
      status = &parameter;
    }
  }
  // Stops the test before a null pointer is dereferenced when no parameter is called "status".
  ASSERT_TRUE(status);
  EXPECT_EQ(status->at("schema"),
            bj::parse(R"({"type":"string","enum":["active","obsolete","all"],
                          "default":"active"})"));
}

}  // namespace
}  // namespace openapitest
