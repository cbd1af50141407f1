#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/pool_limits.h"
#include "http/server.h"
#include "util/error.h"

namespace server {

// The process's configuration, read once from the environment.
struct Settings {
  std::string dsn;
  std::string port;  // as given; validated when the server listens
  std::string jwt_secret;
  std::string admin_password;
  std::string user_password;
  // Threads, limits, deadlines and queue bounds of the HTTP engine; its
  // port is set from `port` when the server listens.
  http::ServerOptions http;
  // Connections of the database pool, and how long a request waits for
  // one before 503.
  database::PoolLimits pool;
  // Largest message a WebSocket client may send.
  size_t websocket_message_limit = 4096;
};

// Fails naming the setting that is missing or malformed.
util::Result<Settings> ReadSettings();

// user root, DB_PASSWORD, tcp(localhost:3306), database tessro.
std::string FallbackDSN(const std::string& password);

}  // namespace server
