#include "cmd/server/frontend_routes.h"

#include <string_view>

#include "handler/described_group.h"
#include "http/static_files.h"

namespace server {
namespace {

// Paths the browser application never owns: the API, the WebSocket, uploads
// and anything that looks like a file.
bool BelongsToApplication(std::string_view method, std::string_view path) {
  if (method != "GET") return false;
  if (path == "/api" || path.starts_with("/api/")) return false;
  if (path == "/ws") return false;
  if (path.starts_with("/uploads/")) return false;
  size_t last_separator = path.find_last_of("/\\");
  std::string_view last = last_separator == std::string_view::npos
                              ? path
                              : path.substr(last_separator + 1);
  return last.find('.') == std::string_view::npos;
}

}  // namespace

void registerFrontendRoutes(http::Router& router,
                            const std::filesystem::path& dist) {
  http::Static(router, "/web", dist);
  http::Static(router, "/assets", dist / "assets");
  router.GET("/", http::FileHandler(dist / "index.html"));
  // A page of its own, so the viewer never weighs on the application.
  handler::DescribedGroup(router).GET(
      "/api/docs", http::FileHandler(dist / "api-docs.html"),
      {.operation = "ApiDocs",
       .tag = "server",
       .summary = "This description as a readable page",
       .answer = {.form = handler::Answer::Form::kHtml}});
  router.NoRoute([index = dist / "index.html"](http::Context& c) {
    if (BelongsToApplication(c.method(), c.path())) http::ServeFile(c, index);
  });
}

}  // namespace server
