/*
 * Answers two probes and describes both for the API document. The liveness probe runs inline with
 * a fixed body, so it depends on neither the workers nor the database. The readiness probe tests
 * the request queue, then pings the database, then asks for the cluster member's state, and the
 * first failure becomes a 503 through NotReady.
 */
#include "cmd/server/health_routes.h"

#include <boost/describe.hpp>
#include <string>
#include <string_view>

#include "database/cluster_member.h"
#include "handler/described_group.h"
#include "json/escape.h"
#include "json/record.h"
#include "json/type_info.h"
#include "response/response.h"
#include "util/unavailable.h"

namespace server {
namespace {

constexpr std::string_view kJson = response::kJsonContentType;

// The shape of both answers, for the API description; written by hand
// below, as the health check is answered on the I/O thread.
struct HealthStatus {
  std::string Status;
  std::string Reason;
};
BOOST_DESCRIBE_STRUCT(HealthStatus, (), (Status, Reason))
constexpr auto JsonRecord(const HealthStatus*) {
  // An empty Reason is left out, as in the bodies for ok and ready, which carry only a status.
  return json::Record({{"Reason", R"(json:"reason,omitempty")"}});
}

handler::RouteDoc HealthDoc() {
  return {.operation = "Health",
          .tag = "server",
          .summary = "The process answers",
          .answer = {.form = handler::Answer::Form::kJson,
                     .data = &json::TypeInfoOf<HealthStatus>()}};
}

handler::RouteDoc ReadyDoc() {
  return {.operation = "Ready",
          .tag = "server",
          .summary = "The server can take work",
          .description =
              "200 {\"status\":\"ready\"} while the database "
              "answers (as a synced member, on a Galera cluster) and the "
              "workers keep up; otherwise 503 "
              "{\"status\":\"not ready\",\"reason\":...}. For "
              "load balancers.",
          .answer = {.form = handler::Answer::Form::kJson,
                     .data = &json::TypeInfoOf<HealthStatus>()}};
}

void NotReady(http::Context& c, std::string_view reason) {
  std::string body = R"({"status":"not ready","reason":)";
  // The reason may hold error text from the database, so it is quoted and escaped instead of
  // pasted into the JSON.
  json::AppendQuoted(body, reason);
  body += '}';
  c.Respond(503, kJson, std::move(body));
}

}  // namespace

// The ready handler keeps references to the pool and the server, so both must outlive the router's
// use of it.
void registerHealthRoutes(http::Router& router, database::Pool& db,
                          const http::Server& server) {
  handler::DescribedGroup described(router);
  described.Handle(
      "GET", "/api/health",
      [](http::Context& c) { c.Respond(200, kJson, R"({"status":"ok"})"); },
      HealthDoc(), {}, {.execution = http::Execution::kInline});
  described.GET(
      "/api/ready",
      [&db, &server](http::Context& c) {
        // Half the queue already waiting means requests are about to be shed.
        if (server.waiting_requests() * 2 >= server.worker_queue_limit()) {
          return NotReady(c, "workers saturated");
        }
        util::Status ping;
        try {
          ping = db.Ping();
          if (ping) ping = database::ClusterMemberReady(db);
        } catch (const util::Unavailable& unreachable) {
          return NotReady(c, unreachable.what());
        }
        if (!ping) return NotReady(c, "database: " + ping.error().text());
        c.Respond(200, kJson, R"({"status":"ready"})");
      },
      ReadyDoc());
}

}  // namespace server
