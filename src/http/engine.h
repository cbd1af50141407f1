#pragma once

// Engine-internal: what every connection of a server shares.

#include <atomic>
#include <cstdint>

#include "http/client_address.h"
#include "http/request_log.h"
#include "http/router.h"
#include "http/server.h"
#include "http/session_registry.h"
#include "http/worker_queue.h"
#include "util/throttled_log.h"

namespace http {

struct Engine {
  const Router& router;
  const ServerOptions& options;
  // What the header parser admits before the route is known: the largest
  // limit of any route; set when the server starts listening.
  uint64_t largest_body_limit;
  const TrustedProxies& trusted_proxies;
  WorkerQueue& workers;
  RequestLog& request_log;
  SessionRegistry& sessions;
  // Requests shed with 503, logged at most once a second.
  util::ThrottledLog& overload_log;
  // Set once shutdown begins: connections finish their request and close.
  const std::atomic<bool>& draining;
};

}  // namespace http
