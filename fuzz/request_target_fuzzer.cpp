// Request targets through the decoding and the router, as the engine takes
// them: the first input line is the method, the rest the raw target. A match
// must rebuild the decoded path from its route's pattern and parameters; a
// trailing-slash redirect must point at a path that routes, and its
// Location must decode back to that path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "http/request_target.h"
#include "http/router.h"
#include "property.h"

namespace {

// A match reports its route as an index, and CheckMatch uses that index to look up kRoutes, so the
// entries must be registered in table order, one Handle call each.
struct Route {
  std::string_view method;
  std::string_view pattern;
};

// Shaped like the API's table: statics beside parameters at one place,
// nested parameters, trailing slashes, catch-alls beside statics.
constexpr Route kRoutes[] = {
    {"GET", "/"},
    {"GET", "/api/health"},
    {"POST", "/api/auth/login"},
    {"GET", "/api/materials"},
    {"GET", "/api/materials/:id"},
    {"PUT", "/api/materials/:id"},
    {"POST", "/api/materials/:id/obsolete"},
    {"GET", "/api/logs/"},
    {"GET", "/api/logs/materials/:materialId"},
    {"GET", "/api/stock/warning"},
    {"GET", "/api/stock/logs/:materialId"},
    {"GET", "/api/stock/:materialId"},
    {"GET", "/api/stock/:materialId/details"},
    {"PUT", "/api/warehouses/:id/locations/:locationId"},
    {"GET", "/api/applications/my"},
    {"POST", "/api/applications/:id/approve"},
    {"GET", "/uploads/*filepath"},
    {"HEAD", "/uploads/*filepath"},
    {"GET", "/assets/*filepath"},
    {"GET", "/assets/index.html"},
    {"GET", "/ws"},
};

// The first call registers the table; later inputs reuse the same router. It is allocated and
// never deleted, so no destructor runs at exit. The handlers give an empty 200, since no check
// reads a route's own answer.
const http::Router& TheRouter() {
  static const http::Router* router = [] {
    auto* built = new http::Router();
    for (const Route& route : kRoutes) {
      built->Handle(route.method, route.pattern,
                    [](http::Context& c) { c.Respond(200, "", ""); });
    }
    return built;
  }();
  return *router;
}

// The path the pattern names with these parameters filled in.
std::string Rebuild(std::string_view pattern, const http::PathParams& params) {
  // The pattern is consumed one segment at a time while `next` counts the parameters used. For
  // "/api/stock/:materialId/details" with materialId = 7 the path grows as "/api", "/api/stock",
  // "/api/stock/7", "/api/stock/7/details".
  std::string path;
  size_t next = 0;
  while (!pattern.empty()) {
    // Holds on each round because a segment ends just before the next "/" or at the end of the
    // pattern. In "/api/logs/" the last round finds an empty segment and adds only "/", which
    // keeps the trailing slash.
    pattern.remove_prefix(1);  // the "/"
    std::string_view segment = pattern.substr(0, pattern.find('/'));
    pattern.remove_prefix(segment.size());
    if (segment.starts_with(':') || segment.starts_with('*')) {
      // The names must agree as well as the count, in pattern order. Neither failure text starts
      // with "/", so it cannot equal a decoded path, which was checked to be absolute.
      if (next == params.size() || params[next].first != segment.substr(1)) {
        return "<parameter missing>";
      }
      if (segment.starts_with(':')) path += '/';
      path += params[next++].second;
    } else {
      path += '/';
      path += segment;
    }
  }
  return next == params.size() ? path : "<parameter left over>";
}

void CheckMatch(std::string_view method, std::string_view target,
                const http::RequestTarget& parsed) {
  const http::Router& router = TheRouter();
  http::Router::Match match;
  router.Find(method, parsed.path, match);
  switch (match.kind) {
    case http::Router::Match::Kind::kRoute: {
      fuzz::Require(kRoutes[match.route].method == method,
                    "a route matches its own method");
      for (const auto& [name, value] : match.params) {
        fuzz::Require(fuzz::Within(value, parsed.path),
                      "parameters are views into the path");
        fuzz::Require(!value.empty(), "parameters are never empty");
      }
      fuzz::Require(
          Rebuild(kRoutes[match.route].pattern, match.params) == parsed.path,
          "pattern and parameters rebuild the path");
      break;
    }
    case http::Router::Match::Kind::kRedirect: {
      std::string_view path = parsed.path;
      fuzz::Require(match.redirect_path + '/' == path ||
                        match.redirect_path == std::string(path) + '/',
                    "a redirect only adds or drops the trailing slash");
      // A second Match keeps the first one intact, as Serve and the comparisons below still need
      // the redirect.
      http::Router::Match again;
      router.Find(method, match.redirect_path, again);
      fuzz::Require(again.kind == http::Router::Match::Kind::kRoute,
                    "a redirect leads to a route");
      http::Context context;
      context.SetRequest(std::string(method), std::string(target),
                         std::string(path), "", "127.0.0.1");
      router.Serve(match, context);
      std::string location;
      for (const auto& header : context.response_headers()) {
        if (header.name == "Location") location = header.value;
      }
      auto followed = http::ParseRequestTarget(location);
      fuzz::Require(followed.has_value(), "a Location parses");
      fuzz::Require(followed->path == match.redirect_path,
                    "a Location decodes to the redirect path");
      // The parsed query may be a view into `location`, so that string has to live until this
      // comparison is done.
      fuzz::Require(followed->query == parsed.query,
                    "a redirect keeps the query");
      break;
    }
    case http::Router::Match::Kind::kNotFound:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::Text(data, size);
  size_t eol = input.find('\n');
  // Without a newline the whole input is a target for GET. "PUT\n/api/materials/7?x=1" gives
  // method PUT, path "/api/materials/7" and query "x=1"; a newline at the very end leaves an empty
  // target.
  std::string_view method =
      eol == std::string_view::npos ? "GET" : input.substr(0, eol);
  std::string_view target =
      eol == std::string_view::npos ? input : input.substr(eol + 1);

  auto parsed = http::ParseRequestTarget(target);
  if (!parsed) return 0;
  fuzz::Require(parsed->path.starts_with('/'), "a decoded path is absolute");
  fuzz::Require(parsed->query.empty() || fuzz::Within(parsed->query, target),
                "the query is a view into the target");
  auto pairs = http::ParseQuery(parsed->query);
  size_t ampersands = 0;
  for (char c : parsed->query) ampersands += c == '&';
  fuzz::Require(pairs.size() <= ampersands + 1, "one pair per & at most");
  CheckMatch(method, target, *parsed);
  return 0;
}
