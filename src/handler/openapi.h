#pragma once

// The OpenAPI 3.1 document of the API, generated from the route table: each
// route under /api with its method and path parameters, the bearer token and
// X-Organization-ID header its middleware chain asks for and the failures
// the chain answers, then what its RouteDoc says of queries, bodies and
// answers, with schemas from the records' declarations.
//
//   api.RegisterRoutes(router);  // and every other route
//   handler::ServeOpenApiDocument(router);
//   ... serve

#include <string>
#include <vector>

#include "http/router.h"

namespace handler {

// The document's JSON text. A route registered without a RouteDoc is listed
// with what the table shows of it and marked "x-undescribed": true.
std::string OpenApiDocument(const std::vector<http::RouteDescription>& routes);

// "METHOD /pattern" of every /api route registered without a RouteDoc.
std::vector<std::string> UndescribedRoutes(
    const std::vector<http::RouteDescription>& routes);

// Registers GET /api/openapi.json with the document of every route on
// `router` at this call, its own included, built once here: call it after
// every other route.
void ServeOpenApiDocument(http::Router& router);

}  // namespace handler
