// Process entry: settings, the start-up sequence and serving.
#include <string>

#include "cmd/server/frontend_routes.h"
#include "cmd/server/settings.h"
#include "database/database.h"
#include "database/pool.h"
#include "handler/handler.h"
#include "http/router.h"
#include "http/server.h"
#include "http/static_files.h"
#include "http/websocket_hub.h"
#include "middleware/rate_limiter.h"
#include "repository/application.h"
#include "repository/user.h"
#include "service/bootstrap.h"
#include "service/session_token.h"
#include "util/log.h"

namespace {

[[noreturn]] void FailWith(std::string_view prefix, const util::Error& err) {
  util::Fatal(std::string(prefix) + err.text());
}

void Health(http::Context& c) {
  c.Respond(200, "application/json; charset=utf-8", R"({"status":"ok"})");
}

// ":" + port, as the listen address is logged; the port must be a number a
// socket can bind.
util::Result<uint16_t> ListenPort(const std::string& port) {
  unsigned value = 0;
  bool digits = !port.empty() && port.size() <= 5 &&
                port.find_first_not_of("0123456789") == std::string::npos;
  if (digits) value = unsigned(std::stoul(port));
  if (!digits || value > 65535) {
    return util::Unexpected(
        util::Error("listen tcp: address :" + port + ": invalid port"));
  }
  return uint16_t(value);
}

}  // namespace

int main() {
  auto settings = server::ReadSettings();
  if (!settings) util::Fatal(settings.error().text());

  if (auto opened = database::Init(settings->dsn); !opened) {
    FailWith("Failed to initialize database: ", opened.error());
  }
  database::Pool& db = database::DB();
  if (auto loaded = service::LoadRevokedSessions(db); !loaded) {
    FailWith("Failed to load revoked sessions; verify database upgrade: ",
             loaded.error());
  }
  if (auto created = repository::InitUserTable(db); !created) {
    FailWith("Failed to initialize users table: ", created.error());
  }
  if (auto created = service::CreateDefaultUsers(
          db, {settings->admin_password, settings->user_password});
      !created) {
    FailWith("Failed to create default users: ", created.error());
  }
  if (auto checked =
          repository::ApplicationRepository(db).CheckApplicationSchema();
      !checked) {
    FailWith("Failed to verify applications schema: ", checked.error());
  }

  http::Router router;
  router.Handle("GET", "/api/health", Health, {}, http::Execution::kInline);
  server::registerFrontendRoutes(router, "./frontend/dist");
  http::Static(router, "/uploads", "./uploads");
  http::WebSocketHub hub({.message_limit = settings->websocket_message_limit});
  handler::Handler api(db, settings->jwt_secret, hub);
  api.RegisterRoutes(router);
  router.GET("/ws", [&api](http::Context& c) { api.HandleWebSocket(c); });

  std::string address = ":" + settings->port;
  util::LogLine("Server starting on " + address);
  util::LogLine(
      "Default users: admin (super_admin), user (warehouse_admin); "
      "initial passwords come from DEFAULT_ADMIN_PASSWORD and "
      "DEFAULT_USER_PASSWORD");

  middleware::StartCleanup();
  auto port = ListenPort(settings->port);
  if (!port) FailWith("Failed to start server: ", port.error());
  http::Server server(router, {.port = *port,
                               .io_threads = settings->io_threads,
                               .worker_threads = settings->worker_threads,
                               .body_limit = settings->body_limit,
                               .trusted_proxies = settings->trusted_proxies});
  if (auto listening = server.Listen(); !listening) {
    FailWith("Failed to start server: ", listening.error());
  }
  server.Run();
  hub.Shutdown();
  (void)database::Close();
  return 0;
}
