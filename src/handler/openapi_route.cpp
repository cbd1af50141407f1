#include <memory>
#include <string>

#include "handler/described_group.h"
#include "handler/openapi.h"
#include "response/response.h"

namespace handler {

// Public, like the health checks: it tells what the API takes, not what is
// stored, and clients read it before they can sign in.
void ServeOpenApiDocument(http::Router& router) {
  auto document = std::make_shared<std::string>();
  DescribedGroup(router).GET(
      "/api/openapi.json",
      [document](http::Context& c) {
        c.Respond(200, response::kJsonContentType, *document);
      },
      {.operation = "GetOpenApiDocument",
       .tag = "server",
       .summary = "This description of the API (OpenAPI 3.1)",
       .answer = {.form = Answer::Form::kJson}});
  // Filled before serving begins; only read from then on.
  *document = OpenApiDocument(router.Routes());
}

}  // namespace handler
