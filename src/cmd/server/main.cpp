// Process entry: settings, the start-up sequence and serving.
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "cmd/server/frontend_routes.h"
#include "cmd/server/health_routes.h"
#include "cmd/server/process_limits.h"
#include "cmd/server/settings.h"
#include "cmd/server/termination_signals.h"
#include "database/connection_scope.h"
#include "database/database.h"
#include "database/pool.h"
#include "handler/handler.h"
#include "handler/hub_publisher.h"
#include "handler/openapi.h"
#include "http/router.h"
#include "http/server.h"
#include "http/static_files.h"
#include "http/websocket_hub.h"
#include "middleware/database_login_throttle.h"
#include "middleware/rate_limiter.h"
#include "repository/application.h"
#include "repository/user.h"
#include "response/response.h"
#include "service/bootstrap.h"
#include "service/revocation_tail.h"
#include "service/stock_event_tail.h"
#include "util/log.h"
#include "util/periodic_task.h"
#include "util/throttled_log.h"
#include "util/unavailable.h"

namespace {

// Arenas glibc's allocator may keep. By default every thread that
// allocates while others do can get one of its own (up to 8 per core) and
// keeps what is freed there, so a few very large answers on different
// workers left the process near 2 GB for good.
constexpr int kMallocArenas = 2;
// Fixed, because glibc otherwise raises both after freeing a large block:
// up to 32 MiB for what is mapped on its own and 64 MiB of free memory an
// arena keeps at its top, which no trim gives back.
constexpr int kMallocMmapThreshold = 1024 * 1024;
constexpr int kMallocTrimThreshold = 4 * 1024 * 1024;

// How long shutdown waits for WebSocket clients to answer the close.
constexpr std::chrono::milliseconds kWebSocketCloseWait{5000};
// Descriptors besides connections and the pool's: refusals being answered,
// files being sent, logs, the client library's own.
constexpr size_t kSpareDescriptors = 512;
// A database that stays away fails every poll; one line a minute says so.
constexpr std::chrono::seconds kPollFailureLogInterval{60};

[[noreturn]] void FailWith(std::string_view prefix, const util::Error& err) {
  util::Fatal(std::string(prefix) + err.text());
}

// A round of a periodic task that finds the database away fails like any
// other instead of ending the process; the next round tries again.
template <typename Poll>
util::Status PollDatabase(Poll&& poll) {
  try {
    return poll();
  } catch (const util::Unavailable& away) {
    return util::Unexpected(util::Error(away.what()));
  }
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
  // Before any other thread starts; glibc's own variables still win.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
    mallopt(M_ARENA_MAX, kMallocArenas);
  }
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr) {
    mallopt(M_MMAP_THRESHOLD, kMallocMmapThreshold);
  }
  if (std::getenv("MALLOC_TRIM_THRESHOLD_") == nullptr) {
    mallopt(M_TRIM_THRESHOLD, kMallocTrimThreshold);
  }
  server::BlockTerminationSignals();
  server::IgnoreWriteSignals();
  auto settings = server::ReadSettings();
  if (!settings) util::Fatal(settings.error().text());
  server::EnsureDescriptors(settings->http.max_connections +
                            size_t(settings->pool.max_open) +
                            kSpareDescriptors);

  if (auto opened = database::Init(settings->dsn, settings->pool); !opened) {
    FailWith("Failed to initialize database: ", opened.error());
  }
  database::Pool& db = database::DB();
  service::RevocationTail revocations(db);
  if (auto loaded = revocations.Poll(); !loaded) {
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

  auto port = ListenPort(settings->port);
  if (!port) FailWith("Failed to start server: ", port.error());
  http::ServerOptions options = settings->http;
  options.port = *port;
  options.busy_answer = {
      .content_type = std::string(response::kJsonContentType),
      .body = response::ErrorBody(503, "服务繁忙，请稍后重试")};
  http::Router router;
  // A request's statements share the connection the first of them takes,
  // instead of taking and returning one each.
  router.Use([&db](http::Context&, const http::Next& next) {
    database::ConnectionScope scope(db);
    next();
  });
  http::Server http_server(router, std::move(options));
  server::registerHealthRoutes(router, db, http_server);
  server::registerFrontendRoutes(router, "./frontend/dist");
  http::Static(router, "/uploads", "./uploads");
  http::WebSocketHub hub({.message_limit = settings->websocket_message_limit});
  handler::HubStockUpdatePublisher hub_clients(hub);
  service::StockEventTail stock_events(db, hub_clients);
  if (auto started = stock_events.Start(); !started) {
    FailWith("Failed to read stock events; verify database upgrade: ",
             started.error());
  }
  middleware::DatabaseLoginThrottle login_throttle(db);
  middleware::useLoginThrottle(login_throttle);
  handler::Handler api(db, settings->jwt_secret, hub);
  api.RegisterRoutes(router);
  router.GET("/ws", [&api](http::Context& c) { api.HandleWebSocket(c); });
  handler::ServeOpenApiDocument(router);

  std::string address = ":" + settings->port;
  util::LogLine("Server starting on " + address);
  util::LogLine(
      "Default users: admin (super_admin), user (warehouse_admin); "
      "initial passwords come from DEFAULT_ADMIN_PASSWORD and "
      "DEFAULT_USER_PASSWORD");

  // What instances on one database share lives there; these keep this
  // process in step. A failed poll is tried again at the next period.
  util::ThrottledLog revocation_failures(kPollFailureLogInterval);
  util::PeriodicTask revocation_poll(service::RevocationTail::kPollPeriod, [&] {
    if (auto polled = PollDatabase([&] { return revocations.Poll(); });
        !polled) {
      revocation_failures.Log("读取已注销会话失败: " + polled.error().text());
    }
  });
  util::ThrottledLog stock_event_failures(kPollFailureLogInterval);
  util::PeriodicTask stock_event_poll(
      service::StockEventTail::kPollPeriod, [&] {
        if (auto polled = PollDatabase([&] { return stock_events.Poll(); });
            !polled) {
          stock_event_failures.Log("读取库存更新事件失败: " +
                                   polled.error().text());
        }
      });
  util::PeriodicTask throttle_sweep(middleware::kCleanupPeriod, [&] {
    (void)PollDatabase([&] {
      login_throttle.Cleanup();
      return util::Status();
    });
  });
  if (auto listening = http_server.Listen(); !listening) {
    FailWith("Failed to start server: ", listening.error());
  }
  http_server.AddShutdownHook([&hub] {
    hub.CloseAll();
    hub.WaitClosed(kWebSocketCloseWait);
  });
  server::WatchTerminationSignals([&http_server] { http_server.Shutdown(); },
                                  [&http_server] { http_server.Stop(); });
  http_server.Run();
  throttle_sweep.Stop();
  stock_event_poll.Stop();
  revocation_poll.Stop();
  hub.Shutdown();
  (void)database::Close();
  util::LogLine("Server stopped");
  return 0;
}
