#include "cmd/server/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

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
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
    return util::Unexpected(
        util::Error(std::string(name) + " must be a positive whole number"));
  }
  return value;
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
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

  auto body_limit =
      PositiveNumber<uint64_t>("HTTP_BODY_LIMIT", settings.body_limit);
  if (!body_limit) return util::Unexpected(body_limit.error());
  settings.body_limit = *body_limit;
  auto io_threads = PositiveNumber<int>("HTTP_IO_THREADS", settings.io_threads);
  if (!io_threads) return util::Unexpected(io_threads.error());
  settings.io_threads = *io_threads;
  auto worker_threads =
      PositiveNumber<int>("HTTP_WORKER_THREADS", settings.worker_threads);
  if (!worker_threads) return util::Unexpected(worker_threads.error());
  settings.worker_threads = *worker_threads;
  auto message_limit = PositiveNumber<size_t>("WS_MESSAGE_LIMIT",
                                              settings.websocket_message_limit);
  if (!message_limit) return util::Unexpected(message_limit.error());
  settings.websocket_message_limit = *message_limit;
  settings.trusted_proxies = CommaList(Env("TRUSTED_PROXIES"));
  return settings;
}

}  // namespace server
