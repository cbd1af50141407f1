#include "cmd/server/health_routes.h"

#include <string>
#include <string_view>

#include "json/escape.h"
#include "response/response.h"
#include "util/unavailable.h"

namespace server {
namespace {

constexpr std::string_view kJson = response::kJsonContentType;

void NotReady(http::Context& c, std::string_view reason) {
  std::string body = R"({"status":"not ready","reason":)";
  json::AppendQuoted(body, reason);
  body += '}';
  c.Respond(503, kJson, std::move(body));
}

}  // namespace

void registerHealthRoutes(http::Router& router, database::Pool& db,
                          const http::Server& server) {
  router.Handle(
      "GET", "/api/health",
      [](http::Context& c) { c.Respond(200, kJson, R"({"status":"ok"})"); }, {},
      {.execution = http::Execution::kInline});
  router.GET("/api/ready", [&db, &server](http::Context& c) {
    // Half the queue already waiting means requests are about to be shed.
    if (server.waiting_requests() * 2 >= server.worker_queue_limit()) {
      return NotReady(c, "workers saturated");
    }
    util::Status ping;
    try {
      ping = db.Ping();
    } catch (const util::Unavailable& unreachable) {
      return NotReady(c, unreachable.what());
    }
    if (!ping) return NotReady(c, "database: " + ping.error().text());
    c.Respond(200, kJson, R"({"status":"ready"})");
  });
}

}  // namespace server
