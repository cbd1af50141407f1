#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"
#include "http/route_tree.h"

namespace http {

// Where a route's chain runs: on the worker pool (it may block, the usual
// case) or directly on the I/O thread (it must never block or be slow).
enum class Execution { kWorkerPool, kInline };

struct RouteOptions {
  Execution execution = Execution::kWorkerPool;
  // The largest request body the route takes; 0 keeps the server's limit.
  // Checked once the header names the route, before the body is read.
  uint64_t body_limit = 0;
  // What the code above the engine keeps about the route (its description
  // for the API document, say); the router only hands it back in Routes().
  std::any about{};
};

class Router;

// A registered route as the table lists it.
struct RouteDescription {
  std::string method;
  std::string pattern;
  // Names of the chain's middleware in the order they run; "" for an
  // unnamed one.
  std::vector<std::string> chain;
  // RouteOptions::about as registered.
  std::any about;
  // RouteOptions::body_limit: 0 when the server's limit applies.
  uint64_t body_limit = 0;
};

// Routes under one path prefix that share a middleware chain. A group made
// from another starts with a copy of that group's chain; what is added to a
// group later reaches only its own routes.
class RouterGroup {
 public:
  RouterGroup Group(std::string_view relative_prefix) const;
  void Use(Middleware middleware);

  // A route's chain: the group's chain as it is now, then
  // `route_middleware`, then the handler.
  void Handle(std::string_view method, std::string_view relative_path,
              Handler handler, std::vector<Middleware> route_middleware = {},
              RouteOptions options = {});
  void GET(std::string_view path, Handler handler,
           std::vector<Middleware> route_middleware = {}) {
    Handle("GET", path, std::move(handler), std::move(route_middleware));
  }
  void POST(std::string_view path, Handler handler,
            std::vector<Middleware> route_middleware = {}) {
    Handle("POST", path, std::move(handler), std::move(route_middleware));
  }
  void PUT(std::string_view path, Handler handler,
           std::vector<Middleware> route_middleware = {}) {
    Handle("PUT", path, std::move(handler), std::move(route_middleware));
  }
  void DELETE(std::string_view path, Handler handler,
              std::vector<Middleware> route_middleware = {}) {
    Handle("DELETE", path, std::move(handler), std::move(route_middleware));
  }

 protected:
  RouterGroup(Router& router, std::string prefix,
              std::vector<Middleware> chain);

 private:
  Router* router_;
  std::string prefix_;
  std::vector<Middleware> chain_;
};

// The route table: the root group plus the not-found fallback. Built once
// before serving; matching is read-only and safe from any thread.
//
//   http::Router router;
//   router.Handle("GET", "/api/health", Health, {},
//                 {.execution = http::Execution::kInline});
//   http::RouterGroup auth = router.Group("/api").Group("/auth");
//   auth.Use(RateLimit);
//   auth.POST("/login", Login);
//   router.NoRoute(SinglePageFallback);
class Router : public RouterGroup {
 public:
  Router();
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Every route in the order of registration, for walking the table (the
  // not-found fallback is not a route).
  std::vector<RouteDescription> Routes() const;

  // Runs for requests that match no route and for those a route declined.
  // When it does not answer, the engine answers 404: with the body
  // "404 page not found" for an unmatched request, empty for a declined one.
  void NoRoute(Handler fallback);

  // --- used by the engine ----------------------------------------------
  struct Match {
    enum class Kind { kRoute, kRedirect, kNotFound };
    Kind kind = Kind::kNotFound;
    size_t route = 0;           // kRoute
    PathParams params;          // kRoute; views into the matched path
    std::string redirect_path;  // kRedirect, decoded
  };
  // `path` is decoded and must outlive the match.
  void Find(std::string_view method, std::string_view path, Match& match) const;
  Execution ExecutionOf(const Match& match) const;
  // The route's own body limit, else `fallback`.
  uint64_t BodyLimitOf(const Match& match, uint64_t fallback) const;
  // The largest body limit any route declares; 0 when none does.
  uint64_t LargestRouteBodyLimit() const { return largest_body_limit_; }
  // Runs the match against the request in `context` and leaves the answer
  // there. Exceptions from handlers and middleware propagate.
  void Serve(const Match& match, Context& context) const;

 private:
  friend class RouterGroup;
  struct Route;

  void AddRoute(std::string_view method, std::string pattern,
                std::vector<Middleware> chain, Handler handler,
                RouteOptions options);
  void RunFallback(Context& context) const;

  RouteTree tree_;
  std::vector<std::unique_ptr<Route>> routes_;
  Handler no_route_;
  uint64_t largest_body_limit_ = 0;
};

}  // namespace http
