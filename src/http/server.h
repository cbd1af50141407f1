#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // Threads running handlers, which may block on the database. The server
  // sets its own default from the core count.
  int worker_threads = 32;
  // Larger request bodies are refused with 413, unless their route sets a
  // limit of its own (RouteOptions::body_limit).
  uint64_t body_limit = 1024 * 1024;
  // Peers whose X-Forwarded-For / X-Real-IP are believed: addresses or
  // networks ("10.0.0.0/8").
  std::vector<std::string> trusted_proxies = {};

  // Deadlines; a connection that misses one is closed. A new connection
  // has header_timeout for its first request's header; between requests a
  // connection may idle for idle_timeout, and once the next request starts
  // its header has header_timeout again.
  std::chrono::steady_clock::duration header_timeout = std::chrono::seconds(10);
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(60);
  // A body, and an answer, get their timeout plus the time their size takes
  // at min_transfer_rate (bytes per second).
  std::chrono::steady_clock::duration body_timeout = std::chrono::seconds(10);
  std::chrono::steady_clock::duration write_timeout = std::chrono::seconds(10);
  uint64_t min_transfer_rate = 16 * 1024;
  // Open connections, WebSockets included. One more is answered 503 with
  // `busy_answer` and closed without its request being read; the deadlines
  // above free the places that silent clients hold.
  size_t max_connections = 10000;

  // Requests waiting for a worker: beyond queue_limit, or after waiting
  // queue_timeout, a request is answered 503 with `busy_answer` instead of
  // being run. So is one whose handler throws util::Unavailable.
  size_t queue_limit = 1024;
  std::chrono::steady_clock::duration queue_timeout = std::chrono::seconds(5);
  struct Answer {
    std::string content_type = "text/plain; charset=utf-8";
    std::string body = "503 Service Unavailable";
  };
  Answer busy_answer = {};

  // Shutdown() waits this long for requests in flight before it stops.
  std::chrono::steady_clock::duration shutdown_timeout =
      std::chrono::seconds(20);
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
  // `router` must outlive the server and stay unchanged from Listen() on.
  Server(const Router& router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; an unusable address or trusted-proxy entry, or a port
  // in use, is an error value.
  util::Status Listen();
  // The bound port, after Listen().
  uint16_t port() const;
  // Serves on the calling thread plus io_threads - 1 more until Stop() or
  // the end of Shutdown(); returns once the handlers still running are done.
  void Run();
  // Makes Run() return now; callable from any thread.
  void Stop();
  // Graceful stop, from a thread that is not an I/O thread (a signal
  // watcher): stops accepting, runs the shutdown hooks, closes idle
  // connections, lets the requests in flight be answered (with
  // "Connection: close") and then makes Run() return, at the latest
  // shutdown_timeout after the hooks. Blocks while the hooks run.
  void Shutdown();
  // Runs on the thread calling Shutdown() while the I/O threads still run,
  // so it may wait for connections it owns (WebSockets) to close. Add
  // before Run().
  void AddShutdownHook(std::function<void()> hook);

  // Requests waiting for a worker, and the most that may wait.
  size_t waiting_requests() const;
  size_t worker_queue_limit() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace http
