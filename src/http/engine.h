#pragma once

// Engine-internal: what every connection of a server shares.

#include <boost/asio/thread_pool.hpp>
#include <cstdint>

#include "http/client_address.h"
#include "http/request_log.h"
#include "http/router.h"

namespace http {

struct Engine {
  const Router& router;
  uint64_t body_limit;
  const TrustedProxies& trusted_proxies;
  boost::asio::thread_pool& workers;
  RequestLog& request_log;
};

}  // namespace http
