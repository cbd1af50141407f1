/*
 * Registers handlers with their middleware and runs the one that fits a request. Groups join
 * prefixes and collect the chain, and AddRoute stores the result in routes_ and its index in the
 * tree. For a request, Find fills a Match, ExecutionOf and BodyLimitOf read the route's settings
 * from it, and Serve runs the chain, the redirect or the fallback. Registration changes these
 * tables without a lock, so it has to be finished before matching starts.
 */
#include "http/router.h"

#include <algorithm>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <utility>

namespace http {

struct Router::Route {
  std::string method;
  std::string pattern;
  std::vector<Middleware> chain;
  Handler handler;
  RouteOptions options;
};

namespace {

// "/api" + "/auth" -> "/api/auth"; a trailing "/" of `relative` is kept.
std::string JoinPaths(std::string_view prefix, std::string_view relative) {
  // An empty relative path returns the prefix untouched, so a route can sit at the group's own
  // path without gaining a "/".
  if (relative.empty()) return std::string(prefix);
  std::string joined(prefix);
  if (joined.ends_with('/')) joined.pop_back();
  if (!relative.starts_with('/')) joined += '/';
  joined += relative;
  return joined;
}

// Runs middleware i, whose `next` runs middleware i + 1, ..., then the
// handler.
class ChainRun {
 public:
  ChainRun(const std::vector<Middleware>& chain, const Handler& handler,
           Context& context)
      : chain_(chain), handler_(handler), context_(context) {}

  void Step(size_t index) const {
    if (index == chain_.size()) {
      handler_(context_);
      return;
    }
    // The lambda refers to this ChainRun, which Serve creates as a temporary, so middleware may
    // call `next` only before it returns. Middleware that does not call it ends the chain there
    // and the handler never runs.
    Next next = [this, index] { Step(index + 1); };
    chain_[index](context_, next);
  }

 private:
  const std::vector<Middleware>& chain_;
  const Handler& handler_;
  Context& context_;
};

std::string RedirectLocation(std::string_view decoded_path,
                             std::string_view target) {
  // pchars leaves out "/", which would otherwise be escaped. The path is encoded anew because it
  // was decoded for matching, while the query is copied from the raw target: "/a b/" with target
  // "/a%20b?x=1" becomes "/a%20b/?x=1".
  static constexpr auto kPathChars = boost::urls::pchars + '/';
  std::string location = boost::urls::encode(decoded_path, kPathChars);
  size_t question = target.find('?');
  if (question != std::string_view::npos) location += target.substr(question);
  return location;
}

}  // namespace

RouterGroup::RouterGroup(Router& router, std::string prefix,
                         std::vector<Middleware> chain)
    : router_(&router), prefix_(std::move(prefix)), chain_(std::move(chain)) {}

RouterGroup RouterGroup::Group(std::string_view relative_prefix) const {
  // The new group points to the same router, which must outlive it.
  return RouterGroup(*router_, JoinPaths(prefix_, relative_prefix), chain_);
}

void RouterGroup::Use(Middleware middleware) {
  chain_.push_back(std::move(middleware));
}

void RouterGroup::Handle(std::string_view method,
                         std::string_view relative_path, Handler handler,
                         std::vector<Middleware> route_middleware,
                         RouteOptions options) {
  // Copied because the group needs its chain again for later routes.
  std::vector<Middleware> chain = chain_;
  for (Middleware& middleware : route_middleware) {
    chain.push_back(std::move(middleware));
  }
  router_->AddRoute(method, JoinPaths(prefix_, relative_path), std::move(chain),
                    std::move(handler), std::move(options));
}

// The base gets *this before the Router's own members exist, which works because the RouterGroup
// constructor only keeps the address.
Router::Router() : RouterGroup(*this, "", {}) {}
Router::~Router() = default;

void Router::NoRoute(Handler fallback) { no_route_ = std::move(fallback); }

void Router::AddRoute(std::string_view method, std::string pattern,
                      std::vector<Middleware> chain, Handler handler,
                      RouteOptions options) {
  // Insert comes first: it throws on a bad pattern before routes_ changes, it needs the pattern
  // before that is moved away, and the current size is the index the new route will take.
  tree_.Insert(method, pattern, routes_.size());
  largest_body_limit_ = std::max(largest_body_limit_, options.body_limit);
  routes_.push_back(std::make_unique<Route>(
      Route{std::string(method), std::move(pattern), std::move(chain),
            std::move(handler), std::move(options)}));
}

std::vector<RouteDescription> Router::Routes() const {
  std::vector<RouteDescription> routes;
  routes.reserve(routes_.size());
  for (const std::unique_ptr<Route>& route : routes_) {
    RouteDescription& described =
        routes.emplace_back(RouteDescription{route->method,
                                             route->pattern,
                                             {},
                                             route->options.about,
                                             route->options.body_limit});
    for (const Middleware& middleware : route->chain) {
      described.chain.push_back(middleware.name());
    }
  }
  return routes;
}

void Router::Find(std::string_view method, std::string_view path,
                  Match& match) const {
  if (std::optional<size_t> route = tree_.Find(method, path, match.params)) {
    match.kind = Match::Kind::kRoute;
    match.route = *route;
    return;
  }
  match.kind = Match::Kind::kNotFound;
  // Tries the same path with its trailing "/" toggled: "/users/" looks for "/users" and "/users"
  // for "/users/". The size check keeps "/" from turning into an empty path.
  if (path.size() > 1 && path.ends_with('/')) {
    match.redirect_path = path.substr(0, path.size() - 1);
  } else {
    match.redirect_path = std::string(path) + '/';
  }
  // Only whether a route exists matters here; its parameters are found afresh when the client
  // follows the redirect.
  PathParams ignored;
  if (tree_.Find(method, match.redirect_path, ignored)) {
    match.kind = Match::Kind::kRedirect;
  }
}

// A redirect only sets a header and a status, so it can stay on the I/O thread. An unmatched
// request goes to the pool because it may run the NoRoute handler, which is free to block.
Execution Router::ExecutionOf(const Match& match) const {
  switch (match.kind) {
    case Match::Kind::kRoute:
      return routes_[match.route]->options.execution;
    case Match::Kind::kRedirect:
      return Execution::kInline;
    case Match::Kind::kNotFound:
      break;
  }
  return Execution::kWorkerPool;
}

uint64_t Router::BodyLimitOf(const Match& match, uint64_t fallback) const {
  if (match.kind != Match::Kind::kRoute) return fallback;
  uint64_t own = routes_[match.route]->options.body_limit;
  return own != 0 ? own : fallback;
}

void Router::Serve(const Match& match, Context& context) const {
  switch (match.kind) {
    case Match::Kind::kRoute: {
      // The matched parameters are views into the tree and the path; the context is given strings
      // of its own.
      context.SetParams(std::vector<std::pair<std::string, std::string>>(
          match.params.begin(), match.params.end()));
      const Route& route = *routes_[match.route];
      ChainRun(route.chain, route.handler, context).Step(0);
      // A route that declined after answering keeps its answer; the fallback runs only if nothing
      // has been sent back yet.
      if (context.declined() && !context.responded()) RunFallback(context);
      return;
    }
    case Match::Kind::kRedirect:
      context.SetResponseHeader(
          "Location", RedirectLocation(match.redirect_path, context.target()));
      // 307 makes the client repeat the same method and body, while clients may turn a 301 into a
      // GET, which changes nothing for a GET.
      context.Respond(context.method() == "GET" ? 301 : 307, "", "");
      return;
    case Match::Kind::kNotFound:
      RunFallback(context);
      return;
  }
}

void Router::RunFallback(Context& context) const {
  // Without a registered fallback this goes straight to the built-in 404.
  if (no_route_) no_route_(context);
  if (context.responded()) return;
  if (context.declined()) {
    context.Respond(404, "", "");
  } else {
    context.Respond(404, "text/plain", "404 page not found");
  }
}

}  // namespace http
