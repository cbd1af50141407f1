/*
 * Runs an HTTP listener over a group of single-threaded I/O contexts and a separate pool of
 * workers for handlers. The first context owns the acceptor and hands new sockets out in turn; a
 * socket's session then stays on the context it was given. Sessions reach the shared queue, logs,
 * registry and draining flag through the engine. Listen() must succeed before Run(), which blocks
 * until the contexts are stopped, either at once by Stop() or by Shutdown() after sessions have
 * drained.
 */
#include "http/server.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "http/client_address.h"
#include "http/connection_limit.h"
#include "http/engine.h"
#include "http/request_log.h"
#include "http/session.h"
#include "http/session_registry.h"
#include "http/worker_queue.h"
#include "util/log.h"

namespace http {
namespace {

namespace asio = boost::asio;
using boost::asio::ip::tcp;

// An accept failure such as running out of descriptors is retried after
// a pause instead of spinning.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
// Connections beyond the bound that may be getting their refusal at once;
// each holds its descriptor for up to a second so the answer arrives.
constexpr size_t kRefusalSlots = 64;

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// An exception thrown by a handler leaves run() without stopping the context, so run() can be
// entered again with no restart(). A normal return means the context was stopped, since its work
// guard keeps it from running dry.
void RunUntilStopped(asio::io_context& context) {
  while (true) {
    try {
      context.run();
      return;
    } catch (const std::exception& error) {
      util::Logf("http: I/O thread recovered from: {}", error.what());
    }
  }
}

std::string DisplayAddress(const ServerOptions& options) {
  return fmt::format("{}:{}", options.address, options.port);
}

}  // namespace

// Members are initialised in declaration order, so the engine comes after the members it is built
// from. Destruction goes in reverse: the timers, the acceptor and the guards go before the
// contexts they use.
struct Server::State {
  State(const Router& router, ServerOptions server_options)
      : options(std::move(server_options)),
        request_log(STDOUT_FILENO),
        connection_limit(std::max<size_t>(1, options.max_connections),
                         kRefusalSlots),
        workers(size_t(std::max(1, options.worker_threads)),
                std::max<size_t>(1, options.queue_limit)),
        engine{router,          options,      options.body_limit,
               trusted_proxies, workers,      request_log,
               sessions,        overload_log, draining} {
    // Zero or a negative setting still gives one context, which front() and the modulo in Accept()
    // rely on.
    int io_threads = std::max(1, options.io_threads);
    for (int i = 0; i < io_threads; ++i) {
      // One thread runs each context, so a connection's handlers never run
      // concurrently and need no strand.
      contexts.push_back(std::make_unique<asio::io_context>(1));
      // Without a guard, run() would return as soon as a context had no connection to wait for,
      // ending its thread early.
      guards.emplace_back(contexts.back()->get_executor());
    }
  }

  void Accept();
  // Hands an accepted connection to a session, or refuses it when the
  // bound is reached.
  void Admit(Session::Socket socket);
  util::Status Bind(const tcp::endpoint& endpoint);
  // On the first context.
  void StopAccepting();
  void DrainSessions();
  void StopContexts();

  ServerOptions options;
  RequestLog request_log;
  TrustedProxies trusted_proxies;
  SessionRegistry sessions;
  util::ThrottledLog overload_log;
  std::atomic<bool> draining{false};
  std::vector<std::function<void()>> shutdown_hooks;
  // Declared before the contexts, whose pending handlers hold sessions that
  // reach the registry, the limit and the queue when they are destroyed.
  ConnectionLimit connection_limit;
  WorkerQueue workers;
  Engine engine;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<WorkGuard> guards;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> accept_retry;
  std::optional<asio::steady_timer> shutdown_deadline;
  // Needs no lock: Listen() advances it before the threads start, and later accepts run on the
  // first context.
  size_t next_context = 0;
};

void Server::State::Accept() {
  // Round robin: with two contexts, successive accepts take 0, 1, 0, 1. The new socket is bound to
  // the target, while the completion handler runs on the acceptor's own context.
  asio::io_context& target = *contexts[next_context++ % contexts.size()];
  acceptor->async_accept(
      target.get_executor(),
      [this](boost::system::error_code error, Session::Socket socket) {
        // Closing the acceptor aborts the pending accept, and returning here ends the loop.
        if (error == asio::error::operation_aborted) return;
        if (error) {
          util::Logf("http: accept failed: {}", error.message());
          accept_retry->expires_after(kAcceptRetryDelay);
          accept_retry->async_wait([this](boost::system::error_code error) {
            if (!error) Accept();
          });
          return;
        }
        Admit(std::move(socket));
        Accept();
      });
}

void Server::State::Admit(Session::Socket socket) {
  ConnectionLimit::Slot slot;
  ConnectionLimit::Admission admission = connection_limit.Admit(slot);
  if (admission != ConnectionLimit::Admission::kServe) {
    overload_log.Log(
        fmt::format("http: connection refused: {} connections open, limit {}",
                    connection_limit.open(), connection_limit.limit()));
  }
  // Returning destroys the socket, which closes the connection without an answer.
  if (admission == ConnectionLimit::Admission::kDrop) return;
  auto executor = socket.get_executor();
  auto session =
      std::make_shared<Session>(std::move(socket), engine, std::move(slot));
  // This runs on the first context, but the session may belong to another, so its first step is
  // posted to its own thread. The captured pointer keeps the session alive until then.
  asio::post(executor, [session, admission] {
    if (admission == ConnectionLimit::Admission::kServe) {
      session->Start();
    } else {
      session->StartRefused();
    }
  });
}

util::Status Server::State::Bind(const tcp::endpoint& endpoint) {
  boost::system::error_code error;
  // Replaces any acceptor left by an earlier attempt, so Listen() can try a second endpoint.
  tcp::acceptor& bound = acceptor.emplace(*contexts.front());
  // These calls return the error code, so a negated result means success and the chain stops at
  // the first failing open, bind or listen.
  if (!bound.open(endpoint.protocol(), error)) {
    if (endpoint.address().is_v6()) {
      // Must be set before bind to let an IPv6 socket take IPv4 clients too.
      bound.set_option(asio::ip::v6_only(false), error);
    }
    bound.set_option(tcp::acceptor::reuse_address(true), error);
    if (!bound.bind(endpoint, error)) {
      bound.listen(tcp::acceptor::max_listen_connections, error);
    }
  }
  if (error) {
    acceptor.reset();
    return util::Unexpected(util::Error(fmt::format(
        "listen tcp {}: {}", DisplayAddress(options), error.message())));
  }
  return {};
}

Server::Server(const Router& router, ServerOptions options)
    : state_(std::make_unique<State>(router, std::move(options))) {}

// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
Server::~Server() = default;

// Settles the proxies and the body limit before the first accept, so that sessions find them
// final.
util::Status Server::Listen() {
  util::Result<TrustedProxies> trusted =
      TrustedProxies::Parse(state_->options.trusted_proxies);
  if (!trusted) return util::Unexpected(trusted.error());
  state_->trusted_proxies = std::move(*trusted);
  // Routes are all registered by now.
  state_->engine.largest_body_limit =
      std::max(state_->options.body_limit,
               state_->engine.router.LargestRouteBodyLimit());

  const ServerOptions& options = state_->options;
  util::Status bound;
  if (options.address.empty()) {
    // Dual-stack where the host has IPv6, IPv4 alone otherwise.
    bound = state_->Bind(tcp::endpoint(tcp::v6(), options.port));
    // If both attempts fail, the caller gets the IPv4 error.
    if (!bound) bound = state_->Bind(tcp::endpoint(tcp::v4(), options.port));
  } else {
    boost::system::error_code error;
    // Parses numeric addresses without a name lookup, so "localhost" is rejected as invalid.
    asio::ip::address address = asio::ip::make_address(options.address, error);
    if (error) {
      return util::Unexpected(util::Error(fmt::format(
          "listen tcp {}: invalid address", DisplayAddress(options))));
    }
    bound = state_->Bind(tcp::endpoint(address, options.port));
  }
  if (!bound) return bound;
  // Must exist before Accept(), whose failure path dereferences it.
  state_->accept_retry.emplace(*state_->contexts.front());
  state_->Accept();
  return {};
}

// Asks the socket, so a configured port of 0 yields the one the system picked. Gives 0 when there
// is no acceptor or the query fails.
uint16_t Server::port() const {
  boost::system::error_code error;
  return state_->acceptor ? state_->acceptor->local_endpoint(error).port() : 0;
}

void Server::Run() {
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread runs context 0.
  for (size_t i = 1; i < state_->contexts.size(); ++i) {
    threads.emplace_back(
        [context = state_->contexts[i].get()] { RunUntilStopped(*context); });
  }
  RunUntilStopped(*state_->contexts.front());
  for (std::thread& thread : threads) thread.join();
  // Comes after the joins, when no I/O thread is left to queue more work.
  state_->workers.StopAndJoin();
}

void Server::Stop() { state_->StopContexts(); }

void Server::State::StopContexts() {
  for (auto& context : contexts) context->stop();
}

void Server::Shutdown() {
  State& state = *state_;
  // The first caller does the work; a later one returns at once without waiting for it. The flag
  // is set before draining is posted, so a session going idle either sees it or is found by the
  // drain.
  if (state.draining.exchange(true)) return;
  util::LogLine("http: shutting down; finishing requests in flight");
  asio::post(*state.contexts.front(), [&state] { state.StopAccepting(); });
  // The I/O threads still run, so hooks can close what they own cleanly.
  for (const std::function<void()>& hook : state.shutdown_hooks) hook();
  asio::post(*state.contexts.front(), [&state] { state.DrainSessions(); });
}

void Server::State::StopAccepting() {
  boost::system::error_code ignored;
  if (acceptor) acceptor->close(ignored);
  if (accept_retry) accept_retry->cancel();
}

void Server::State::DrainSessions() {
  // The timeout starts here, after the hooks: with hooks taking 3 s and a timeout of 20 s, the
  // stop comes at most about 23 s after Shutdown() began.
  shutdown_deadline.emplace(*contexts.front(), options.shutdown_timeout);
  shutdown_deadline->async_wait([this](boost::system::error_code error) {
    if (error) return;
    util::LogLine("http: shutdown deadline passed; closing what is left");
    StopContexts();
  });
  sessions.Drain(
      [](Session& session) {
        // Drain() has to run on the session's own thread. The weak pointer lets a session that
        // ends first go away instead of being held by this handler.
        asio::post(session.executor(), [weak = session.weak_from_this()] {
          if (auto alive = weak.lock()) alive->Drain();
        });
      },
      [this] { asio::post(*contexts.front(), [this] { StopContexts(); }); });
}

// The list has no lock, so adding must not overlap with Shutdown(), which runs the hooks in the
// order added.
void Server::AddShutdownHook(std::function<void()> hook) {
  state_->shutdown_hooks.push_back(std::move(hook));
}

size_t Server::waiting_requests() const { return state_->workers.waiting(); }

size_t Server::worker_queue_limit() const { return state_->workers.limit(); }

}  // namespace http
