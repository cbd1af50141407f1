#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/error.h"

namespace server {

// The process's configuration, read once from the environment.
struct Settings {
  std::string dsn;
  std::string port;  // as given; validated when the server listens
  std::string jwt_secret;
  std::string admin_password;
  std::string user_password;
  uint64_t body_limit = 32 * 1024 * 1024;
  std::vector<std::string> trusted_proxies;
  int io_threads = 2;
  int worker_threads = 32;
  size_t websocket_message_limit = 4096;
};

// Fails naming the setting that is missing or malformed.
util::Result<Settings> ReadSettings();

// user root, DB_PASSWORD, tcp(localhost:3306), database tessro.
std::string FallbackDSN(const std::string& password);

}  // namespace server
