/*
 * Keeps a route's RouteDoc in the untyped `about` slot of its options and reads it back from the
 * registered route's description.
 */
#include "handler/described_group.h"

#include <memory>

namespace handler {

using SharedDoc = std::shared_ptr<const RouteDoc>;

void DescribedGroup::Handle(std::string_view method,
                            std::string_view relative_path,
                            http::Handler handler, RouteDoc doc,
                            std::vector<http::Middleware> route_middleware,
                            http::RouteOptions options) {
  options.about = std::make_shared<const RouteDoc>(std::move(doc));
  group_.Handle(method, relative_path, std::move(handler),
                std::move(route_middleware), std::move(options));
}

const RouteDoc* DocOf(const http::RouteDescription& route) {
  // The pointer form of any_cast gives null instead of throwing. It matches the exact type only,
  // so Handle must store a shared_ptr to const RouteDoc.
  const SharedDoc* doc = std::any_cast<SharedDoc>(&route.about);
  return doc ? doc->get() : nullptr;
}

}  // namespace handler
