#pragma once

// A router group whose routes carry their RouteDoc (handler/route_doc.h),
// from which the API description is generated: a route cannot be registered
// through it without one.
//
//   DescribedGroup materials(api.Group("/materials"));
//   materials.GET("", route(&Handler::ListMaterials), docs::ListMaterials());

#include <string_view>
#include <utility>
#include <vector>

#include "handler/route_doc.h"
#include "http/router.h"

namespace handler {

class DescribedGroup {
 public:
  explicit DescribedGroup(http::RouterGroup group) : group_(std::move(group)) {}

  DescribedGroup Group(std::string_view relative_prefix) const {
    return DescribedGroup(group_.Group(relative_prefix));
  }
  void Use(http::Middleware middleware) { group_.Use(std::move(middleware)); }

  void Handle(std::string_view method, std::string_view relative_path,
              http::Handler handler, RouteDoc doc,
              std::vector<http::Middleware> route_middleware = {},
              http::RouteOptions options = {});
  void GET(std::string_view path, http::Handler handler, RouteDoc doc,
           std::vector<http::Middleware> route_middleware = {}) {
    Handle("GET", path, std::move(handler), std::move(doc),
           std::move(route_middleware));
  }
  void POST(std::string_view path, http::Handler handler, RouteDoc doc,
            std::vector<http::Middleware> route_middleware = {}) {
    Handle("POST", path, std::move(handler), std::move(doc),
           std::move(route_middleware));
  }
  void PUT(std::string_view path, http::Handler handler, RouteDoc doc,
           std::vector<http::Middleware> route_middleware = {}) {
    Handle("PUT", path, std::move(handler), std::move(doc),
           std::move(route_middleware));
  }
  void DELETE(std::string_view path, http::Handler handler, RouteDoc doc,
              std::vector<http::Middleware> route_middleware = {}) {
    Handle("DELETE", path, std::move(handler), std::move(doc),
           std::move(route_middleware));
  }

 private:
  http::RouterGroup group_;
};

// The description a route was registered with; null for a route registered
// without one.
const RouteDoc* DocOf(const http::RouteDescription& route);

}  // namespace handler
