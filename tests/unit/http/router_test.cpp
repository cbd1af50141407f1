/*
 * Exercises routing from registration to answer: handlers and middleware are added through Router
 * and RouterGroup, then ServeRequest finds a match and serves it into a Context that the test
 * inspects. The fixture tests share one route table to check matching, 404 answers and slash
 * redirects. The group tests record middleware names in a trace or read Routes() to show which
 * chain a route got, which depends on the order of Use and registration calls. The last tests
 * cover the fallback handler and patterns that registration refuses.
 */
#include "http/router.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "test_requests.h"

namespace http {
namespace {

// Captures the text by value, because the handler runs long after the argument of this call is
// gone.
Handler Answer(std::string text) {
  return [text](Context& c) { c.Respond(200, "text/plain", text); };
}

// Answers with the route name and its parameters: "name id=5".
Handler AnswerWithParams(std::string name, std::vector<std::string> keys) {
  return [name, keys](Context& c) {
    std::string text = name;
    for (const std::string& key : keys) {
      text += " " + key + "=" + std::string(c.Param(key));
    }
    c.Respond(200, "text/plain", text);
  };
}

// Puts static, parameter and catch-all routes side by side so that they compete for the same
// paths. The parameter right below "/api/stock" has one name, materialId, in all its routes, since
// a second name at the same place is refused at registration.
class StockRoutesTest : public ::testing::Test {
 protected:
  StockRoutesTest() {
    // Prefixes of nested groups are joined, so the empty pattern registered next stands for
    // "/api/stock", without a trailing slash.
    RouterGroup stock = router_.Group("/api").Group("/stock");
    stock.GET("", Answer("list"));
    stock.GET("/warning", Answer("warning"));
    stock.GET("/logs", Answer("all logs"));
    stock.GET("/logs/:materialId", AnswerWithParams("logs", {"materialId"}));
    stock.PUT("/:materialId/warning",
              AnswerWithParams("set warning", {"materialId"}));
    stock.GET("/:materialId/details",
              AnswerWithParams("details", {"materialId"}));
    stock.GET("/:materialId", AnswerWithParams("one", {"materialId"}));
    // The catch-all value keeps its leading slash: "/web/assets/app.js" gives filepath
    // "/assets/app.js", and "/web/" gives "/".
    router_.GET("/web/*filepath", AnswerWithParams("web", {"filepath"}));
    router_.GET("/", Answer("root"));
  }
  Router router_;
};

TEST_F(StockRoutesTest, MatchesStaticBeforeParameterWithBacktracking) {
  struct Case {
    std::string method, target, body;
  };
  // A static segment wins over a parameter, but the match must back out of it when the rest of the
  // path does not fit. "/api/stock/logs" stays on the static route, while "/api/stock/5" has no
  // static candidate and binds materialId to 5.
  const std::vector<Case> cases = {
      {"GET", "/api/stock", "list"},
      {"GET", "/api/stock/warning", "warning"},
      {"GET", "/api/stock/logs", "all logs"},
      {"GET", "/api/stock/logs/7", "logs materialId=7"},
      {"GET", "/api/stock/5", "one materialId=5"},
      {"GET", "/api/stock/5/details", "details materialId=5"},
      // "warning" is static at this place, yet "warning/details" only
      // exists below the parameter.
      {"GET", "/api/stock/warning/details", "details materialId=warning"},
      {"PUT", "/api/stock/warning/warning", "set warning materialId=warning"},
      {"GET", "/web/", "web filepath=/"},
      {"GET", "/web/assets/app.js", "web filepath=/assets/app.js"},
      {"GET", "/", "root"},
  };
  for (const Case& c : cases) {
    Context context = ServeRequest(router_, c.method, c.target);
    EXPECT_EQ(context.status(), 200) << c.method << " " << c.target;
    EXPECT_EQ(context.response_body(), c.body) << c.method << " " << c.target;
  }
}

// A path that exists for another method still gets 404 and not 405: "/api/stock/5" is registered
// for GET, and DELETE on it is simply unmatched. Doubled slashes are not collapsed, so
// "/api//stock" does not reach "/api/stock".
TEST_F(StockRoutesTest, UnmatchedAnswersPlainNotFoundWithoutMethodCheck) {
  for (auto [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"DELETE", "/api/stock/5"},
           {"POST", "/api/stock"},
           {"GET", "/api/stock/5/details/x"},
           {"GET", "/api/nothing"},
           {"GET", "/api//stock"},
           {"GET", "/api/stock//details"},
       }) {
    Context context = ServeRequest(router_, method, target);
    EXPECT_EQ(context.status(), 404) << method << " " << target;
    EXPECT_EQ(context.response_body(), "404 page not found");
    EXPECT_EQ(context.response_content_type(), "text/plain");
  }
}

TEST_F(StockRoutesTest, RedirectsTrailingSlashOfSameMethodOnly) {
  struct Case {
    std::string method, target;
    int status;
    std::string location;
  };
  // The slash is removed or added, whichever leads to a route: "/api/stock/" loses it, "/web"
  // gains it. GET gets 301, PUT gets 307, which obliges the client to repeat the same method and
  // body. The query is carried over unchanged, so "a+b" keeps its plus sign.
  const std::vector<Case> cases = {
      {"GET", "/api/stock/", 301, "/api/stock"},
      {"GET", "/api/stock/5/?x=1&y=a+b", 301, "/api/stock/5?x=1&y=a+b"},
      {"PUT", "/api/stock/5/warning/", 307, "/api/stock/5/warning"},
      {"GET", "/web", 301, "/web/"},
      // A PUT route exists at this path, but not for GET.
      {"GET", "/api/stock/5/warning/", 404, ""},
      {"POST", "/api/stock/", 404, ""},
  };
  for (const Case& c : cases) {
    Context context = ServeRequest(router_, c.method, c.target);
    EXPECT_EQ(context.status(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(ResponseHeader(context, "Location"), c.location)
        << c.method << " " << c.target;
  }
}

TEST(RouterGroupTest, GroupsOnOnePrefixKeepTheirOwnChains) {
  std::vector<std::string> trace;
  // The trace is captured by reference and must outlive the router's use of the middleware; the
  // name is copied into it.
  auto mark = [&trace](std::string name) -> Middleware {
    return [&trace, name](Context&, const Next& next) {
      trace.push_back(name);
      next();
    };
  };
  Router router;
  RouterGroup api = router.Group("/api");
  RouterGroup rules = api.Group("/code-rules");
  rules.Use(mark("auth"));
  rules.Use(mark("org"));
  // Middleware passed along with a route runs after the group's own, which gives the order auth,
  // org, admin.
  rules.POST("", Answer("create"), {mark("admin")});
  // A second group on the same prefix starts from the chain of api, which is empty, and so does
  // not pick up "org" from rules.
  RouterGroup preview = api.Group("/code-rules");
  preview.Use(mark("auth"));
  preview.GET("/next", Answer("next"));
  // Added after the route: a route keeps the chain it was registered with.
  rules.Use(mark("late"));

  ServeRequest(router, "POST", "/api/code-rules");
  EXPECT_EQ(trace, (std::vector<std::string>{"auth", "org", "admin"}));
  trace.clear();
  ServeRequest(router, "GET", "/api/code-rules/next");
  EXPECT_EQ(trace, (std::vector<std::string>{"auth"}));
}

TEST(RouterGroupTest, RoutesListTheTableWithTheNamesOfEachChain) {
  auto named = [](std::string name) {
    return Middleware(std::move(name),
                      [](Context&, const Next& next) { next(); });
  };
  Router router;
  router.GET("/health", Answer("ok"));
  RouterGroup rules = router.Group("/api").Group("/code-rules");
  rules.Use(named("auth"));
  // Registered without a name on purpose: Routes() must still list it, as an empty string, so that
  // the positions in the chain stay true.
  rules.Use([](Context&, const Next& next) { next(); });
  rules.POST("", Answer("create"), {named("admin")});
  rules.Use(named("late"));
  rules.PUT("/:id", Answer("update"));

  std::vector<RouteDescription> routes = router.Routes();
  // Routes come back in the order of registration, which the indexes below rely on.
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[0].method + " " + routes[0].pattern, "GET /health");
  EXPECT_TRUE(routes[0].chain.empty());
  EXPECT_EQ(routes[1].method + " " + routes[1].pattern, "POST /api/code-rules");
  EXPECT_EQ(routes[1].chain, (std::vector<std::string>{"auth", "", "admin"}));
  EXPECT_EQ(routes[2].pattern, "/api/code-rules/:id");
  // The PUT route was added after "late" and so includes it, while the POST route was not. "admin"
  // is missing here because it belongs to the POST route alone.
  EXPECT_EQ(routes[2].chain, (std::vector<std::string>{"auth", "", "late"}));
}

TEST(RouterGroupTest, SubGroupStartsFromCopyOfParentChain) {
  std::vector<std::string> trace;
  Router router;
  RouterGroup parent = router.Group("/a");
  parent.Use([&trace](Context&, const Next& next) {
    trace.push_back("parent");
    next();
  });
  // The chain is copied at this moment. Middleware added to the parent afterwards does not reach
  // the child, even though the child's route is registered later still.
  RouterGroup child = parent.Group("/b");
  parent.Use([&trace](Context&, const Next& next) {
    trace.push_back("parent later");
    next();
  });
  child.GET("/c", Answer("c"));
  ServeRequest(router, "GET", "/a/b/c");
  EXPECT_EQ(trace, (std::vector<std::string>{"parent"}));
}

TEST(RouterGroupTest, MiddlewareThatAnswersStopsTheChain) {
  bool handler_ran = false;
  Router router;
  RouterGroup group = router.Group("/api");
  // Returning without calling next() ends the chain, so the 401 stands and the handler does not
  // run.
  group.Use([](Context& c, const Next& next) {
    if (c.RequestHeader("Authorization").empty()) {
      c.Respond(401, "application/json", "{}");
      return;
    }
    next();
  });
  group.GET("/me", [&handler_ran](Context& c) {
    handler_ran = true;
    c.Respond(200, "text/plain", "me");
  });

  Context refused = ServeRequest(router, "GET", "/api/me");
  EXPECT_EQ(refused.status(), 401);
  EXPECT_FALSE(handler_ran);

  // The header is added in lower case and looked up as "Authorization", so this also shows that
  // request header names match without regard to case.
  Context allowed =
      ServeRequest(router, "GET", "/api/me", {{"authorization", " Bearer x "}});
  EXPECT_EQ(allowed.status(), 200);
  EXPECT_TRUE(handler_ran);
}

TEST(RouterFallbackTest, FallbackSeesUnmatchedAndDeclinedRequests) {
  Router router;
  router.GET("/files/*filepath", [](Context& c) { c.Decline(); });
  router.GET("/empty", [](Context&) {});
  // Answers a single path and leaves the others alone. What the client then sees depends on how
  // the request got here: a declined one ends as 404 with an empty body, an unmatched one as 404
  // with the plain text.
  router.NoRoute([](Context& c) {
    if (c.path() == "/files/app") c.Respond(200, "text/html", "index");
  });

  Context served = ServeRequest(router, "GET", "/files/app");
  EXPECT_EQ(served.status(), 200);
  EXPECT_EQ(served.response_body(), "index");

  Context declined = ServeRequest(router, "GET", "/files/app.js");
  EXPECT_EQ(declined.status(), 404);
  EXPECT_EQ(declined.response_body(), "");

  Context unmatched = ServeRequest(router, "GET", "/other");
  EXPECT_EQ(unmatched.status(), 404);
  EXPECT_EQ(unmatched.response_body(), "404 page not found");

  // A handler that answers nothing leaves the default (200, empty) to the
  // engine; it is not a fallback case.
  Context silent = ServeRequest(router, "GET", "/empty");
  EXPECT_FALSE(silent.responded());
}

TEST(RouterRegistrationTest, RejectsConflictsAndMalformedPatterns) {
  Router router;
  router.GET("/api/materials/:id", Answer("x"));
  EXPECT_THROW(router.GET("/api/materials/:id", Answer("x")), std::logic_error);
  // The longer path is still free, but its parameter sits where ":id" is already registered, and
  // one place cannot have two parameter names.
  EXPECT_THROW(router.GET("/api/materials/:materialId/log", Answer("x")),
               std::logic_error);
  // A catch-all takes the rest of the path, so nothing may follow it. The next pattern fails
  // because its parameter has no name.
  EXPECT_THROW(router.GET("/web/*path/more", Answer("x")), std::logic_error);
  EXPECT_THROW(router.GET("/api/:", Answer("x")), std::logic_error);
  // Other methods and static siblings are separate routes.
  EXPECT_NO_THROW(router.PUT("/api/materials/:id", Answer("x")));
  // A static segment may share its place with a parameter, as matching tries the static one first.
  EXPECT_NO_THROW(router.GET("/api/materials/next", Answer("x")));
}

}  // namespace
}  // namespace http
