#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/router.h"
#include "util/error.h"

namespace http {

struct ServerOptions {
  // Empty: all interfaces, IPv6 and IPv4 where the host allows.
  std::string address = {};
  // 0 picks a free port; see Server::port().
  uint16_t port = 8082;
  // Threads doing socket I/O; each owns its connections.
  int io_threads = 2;
  // Threads running handlers, which may block on the database; keep it at
  // least the size of the database pool.
  int worker_threads = 32;
  // Larger request bodies are refused with 413.
  uint64_t body_limit = 32 * 1024 * 1024;
  // Peers whose X-Forwarded-For / X-Real-IP are believed: addresses or
  // networks ("10.0.0.0/8").
  std::vector<std::string> trusted_proxies = {};
};

// HTTP/1.1 server (keep-alive, pipelining) over a fixed router. Each request
// is logged to standard output; a handler that throws is logged with a stack
// trace to standard error and answered 500 with an empty body.
//
//   http::Server server(router, {.port = 8082});
//   if (auto listening = server.Listen(); !listening) Fatal(...);
//   server.Run();
class Server {
 public:
  // `router` must outlive the server and stay unchanged while it serves.
  Server(const Router& router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; an unusable address or trusted-proxy entry, or a port
  // in use, is an error value.
  util::Status Listen();
  // The bound port, after Listen().
  uint16_t port() const;
  // Serves on the calling thread plus io_threads - 1 more until Stop().
  void Run();
  // Makes Run() return; callable from any thread.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace http
