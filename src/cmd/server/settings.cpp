/*
 * Builds the start-up settings from environment variables, with an empty variable treated like an
 * unset one. ReadSettings has defaults in place first and then lets the readers overwrite them, so
 * an unset variable keeps what is there. A missing signing key, or a malformed number or duration,
 * comes back as an error that names the variable.
 */
#include "cmd/server/settings.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "database/duration.h"
#include "util/strings.h"

namespace server {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

template <typename T>
util::Result<T> PositiveNumber(const char* name, T fallback) {
  std::string text = Env(name);
  if (text.empty()) return fallback;
  T value{};
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12abc" stops early at "a", and a value too large for T sets
  // ec. Zero is refused, as is a negative number.
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
    return util::Unexpected(
        util::Error(std::string(name) + " must be a positive whole number"));
  }
  return value;
}

// Leaves `value` alone when the variable is unset or empty.
template <typename T>
util::Status ReadPositive(const char* name, T& value) {
  auto number = PositiveNumber<T>(name, value);
  if (!number) return util::Unexpected(number.error());
  value = *number;
  return {};
}

// "10s", "500ms", "1m30s"; must be positive.
util::Status ReadDuration(const char* name,
                          std::chrono::steady_clock::duration& value) {
  std::string text = Env(name);
  if (text.empty()) return {};
  std::optional<std::chrono::nanoseconds> parsed =
      database::ParseDuration(text);
  if (!parsed || parsed->count() <= 0) {
    return util::Unexpected(
        util::Error(std::string(name) +
                    " must be a positive duration such as 10s or 500ms"));
  }
  value =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(*parsed);
  return {};
}

// Handlers mostly wait on database round trips, so a few threads per core
// keep the cores busy; more only add switching, and hold more database
// connections at once.
int DefaultWorkerThreads() {
  // hardware_concurrency may return 0 when the count is unknown, which the floor of 4 covers; 8
  // cores give 32.
  return int(std::max(4u, 4 * std::thread::hardware_concurrency()));
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // With `<=` the text after the last comma is also looked at, even when empty; start then becomes
  // size + 1 and ends the loop. "a, ,b" gives "a" and "b", since blank items are dropped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string_view item =
        util::TrimBlanks(std::string_view(text).substr(start, comma - start));
    if (!item.empty()) items.emplace_back(item);
    start = comma + 1;
  }
  return items;
}

}  // namespace

std::string FallbackDSN(const std::string& password) {
  return "root:" + password +
         "@tcp(localhost:3306)/tessro?charset=utf8mb4&parseTime=true";
}

util::Result<Settings> ReadSettings() {
  Settings settings;
  settings.dsn = Env("DB_DSN");
  // DB_PASSWORD counts only here; with DB_DSN set it is not read.
  if (settings.dsn.empty()) settings.dsn = FallbackDSN(Env("DB_PASSWORD"));
  settings.port = Env("APP_PORT");
  if (settings.port.empty()) settings.port = "8082";
  settings.jwt_secret = Env("JWT_SECRET");
  if (settings.jwt_secret.empty()) {
    return util::Unexpected(util::Error(
        "JWT_SECRET is not set; refusing to start without a token signing "
        "key"));
  }
  settings.admin_password = Env("DEFAULT_ADMIN_PASSWORD");
  settings.user_password = Env("DEFAULT_USER_PASSWORD");

  http::ServerOptions& http = settings.http;
  // Set before the reads below, because ReadPositive falls back to the value it finds here.
  http.worker_threads = DefaultWorkerThreads();
  http.trusted_proxies = CommaList(Env("TRUSTED_PROXIES"));
  // Each reader writes straight into `settings`, and all of them run, in this order, before the
  // first result is looked at. With several bad variables the error is for the first in the list.
  const util::Status reads[] = {
      ReadPositive("HTTP_BODY_LIMIT", http.body_limit),
      ReadPositive("HTTP_IO_THREADS", http.io_threads),
      ReadPositive("HTTP_WORKER_THREADS", http.worker_threads),
      ReadPositive("HTTP_MIN_TRANSFER_RATE", http.min_transfer_rate),
      ReadPositive("HTTP_QUEUE_LIMIT", http.queue_limit),
      ReadPositive("HTTP_MAX_CONNECTIONS", http.max_connections),
      ReadDuration("HTTP_HEADER_TIMEOUT", http.header_timeout),
      ReadDuration("HTTP_BODY_TIMEOUT", http.body_timeout),
      ReadDuration("HTTP_IDLE_TIMEOUT", http.idle_timeout),
      ReadDuration("HTTP_WRITE_TIMEOUT", http.write_timeout),
      ReadDuration("HTTP_QUEUE_TIMEOUT", http.queue_timeout),
      ReadDuration("SHUTDOWN_TIMEOUT", http.shutdown_timeout),
      ReadPositive("DB_MAX_OPEN_CONNS", settings.pool.max_open),
      ReadPositive("DB_MAX_IDLE_CONNS", settings.pool.max_idle),
      ReadDuration("DB_CONN_MAX_LIFETIME", settings.pool.max_lifetime),
      ReadDuration("DB_ACQUIRE_TIMEOUT", settings.pool.acquire_timeout),
      ReadPositive("WS_MESSAGE_LIMIT", settings.websocket_message_limit),
  };
  for (const util::Status& read : reads) {
    if (!read) return util::Unexpected(read.error());
  }
  return settings;
}

}  // namespace server
