#include "database/connection.h"

#include <fmt/format.h>
#include <poll.h>

#include <algorithm>
#include <vector>

#include "database/client_library.h"
#include "database/mysql_error.h"

namespace database {
namespace {

// The server allows 16382 prepared statements across all sessions by
// default; a full pool of connections with this many each stays below it.
constexpr size_t kStatementCacheSize = 256;
// An unreachable server must fail start-up instead of hanging it.
constexpr std::chrono::seconds kDefaultConnectTimeout{10};
// A server that stops answering must turn into errors, not into workers
// blocked for ever. Well above any statement this server runs.
constexpr std::chrono::seconds kDefaultIoTimeout{30};

unsigned WholeSeconds(std::chrono::nanoseconds duration) {
  auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
  return static_cast<unsigned>(std::clamp<int64_t>(seconds, 0, 365 * 86400));
}

void SetIoTimeout(MYSQL* mysql, mysql_option option,
                  std::optional<std::chrono::nanoseconds> timeout) {
  unsigned seconds = WholeSeconds(timeout.value_or(kDefaultIoTimeout));
  mysql_options(mysql, option, &seconds);
}

void SetTls(MYSQL* mysql, TlsMode mode) {
  my_bool enforce = 1;
  my_bool verify = mode == TlsMode::kVerify;
  switch (mode) {
    case TlsMode::kDisabled:
      return;
    case TlsMode::kPreferred:
      mysql_ssl_set(mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
      return;
    case TlsMode::kSkipVerify:
    case TlsMode::kVerify:
      mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
      mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
      return;
  }
}

}  // namespace

Connection::Connection(MYSQL* mysql, bool parse_time)
    : mysql_(mysql),
      parse_time_(parse_time),
      opened_at_(std::chrono::steady_clock::now()) {}

// Closing the connection first invalidates the cached statements, so they
// are freed without a round trip each.
Connection::~Connection() {
  mysql_close(mysql_);
  statements_.clear();
}

util::Result<std::unique_ptr<Connection>> Connection::Open(
    const DsnConfig& cfg) {
  EnsureClientLibrary();
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) {
    return util::Unexpected(
        util::Error("out of memory creating a database connection"));
  }
  std::unique_ptr<Connection> connection(new Connection(mysql, cfg.parse_time));
  if (util::Status status = connection->Configure(cfg); !status) {
    return util::Unexpected(status.error());
  }
  return connection;
}

util::Status Connection::Configure(const DsnConfig& cfg) {
  unsigned connect_timeout =
      WholeSeconds(cfg.timeout.value_or(kDefaultConnectTimeout));
  mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  SetIoTimeout(mysql_, MYSQL_OPT_READ_TIMEOUT, cfg.read_timeout);
  SetIoTimeout(mysql_, MYSQL_OPT_WRITE_TIMEOUT, cfg.write_timeout);
  // A silent reconnect would lose prepared statements and transactions.
  my_bool reconnect = 0;
  mysql_options(mysql_, MYSQL_OPT_RECONNECT, &reconnect);
  // LOAD DATA LOCAL would let the server read files of this process.
  unsigned local_infile = 0;
  mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &local_infile);
  mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  SetTls(mysql_, cfg.tls);

  // Without an explicit protocol "localhost" would mean the Unix socket.
  unsigned protocol =
      cfg.net == "unix" ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
  mysql_options(mysql_, MYSQL_OPT_PROTOCOL, &protocol);
  const char* host = cfg.net == "unix" ? "localhost" : cfg.host.c_str();
  const char* socket = cfg.net == "unix" ? cfg.socket_path.c_str() : nullptr;
  const char* database = cfg.database.empty() ? nullptr : cfg.database.c_str();
  unsigned long flags = 0;
  if (cfg.client_found_rows) flags |= CLIENT_FOUND_ROWS;
  if (cfg.multi_statements) flags |= CLIENT_MULTI_STATEMENTS;
  // Empty rather than null credentials: null would make the library fall
  // back to environment variables.
  if (mysql_real_connect(mysql_, host, cfg.user.c_str(), cfg.password.c_str(),
                         database, cfg.port, socket, flags) == nullptr) {
    return util::Unexpected(ConnectionError(mysql_));
  }
  // The library does not refuse a server without TLS unless it also
  // verifies the certificate, so required TLS is checked here.
  bool tls_required =
      cfg.tls == TlsMode::kSkipVerify || cfg.tls == TlsMode::kVerify;
  if (tls_required && mysql_get_ssl_cipher(mysql_) == nullptr) {
    return util::Unexpected(util::Error(
        "TLS is required by the DSN but the server does not support it"));
  }
  if (util::Status status = SetCharset(cfg); !status) return status;
  return SetSessionVariables(cfg);
}

util::Status Connection::SetCharset(const DsnConfig& cfg) {
  std::vector<std::string> candidates = cfg.charsets;
  if (candidates.empty() && !cfg.collation.empty()) {
    candidates.push_back(cfg.collation.substr(0, cfg.collation.find('_')));
  }
  if (candidates.empty()) return {};

  std::optional<util::Error> last_error;
  for (const std::string& charset : candidates) {
    bool current = charset == mysql_character_set_name(mysql_);
    if (!current && mysql_set_character_set(mysql_, charset.c_str()) != 0) {
      last_error = Note(ConnectionError(mysql_));
      if (broken_) break;
      continue;
    }
    if (cfg.collation.empty()) return {};
    return Run(fmt::format("SET NAMES {} COLLATE {}", charset, cfg.collation));
  }
  return util::Unexpected(util::Error::Wrap(
      fmt::format("no usable charset in \"{}\"", fmt::join(candidates, ",")),
      *last_error));
}

util::Status Connection::SetSessionVariables(const DsnConfig& cfg) {
  if (cfg.session_variables.empty()) return {};
  std::string sql = "SET ";
  for (const SessionVariable& variable : cfg.session_variables) {
    if (sql.size() > 4) sql += ", ";
    sql += variable.name;
    sql += '=';
    if (!variable.quoted) {
      sql += variable.value;
      continue;
    }
    std::string escaped(variable.value.size() * 2 + 1, '\0');
    escaped.resize(mysql_real_escape_string(
        mysql_, escaped.data(), variable.value.data(), variable.value.size()));
    sql += '\'';
    sql += escaped;
    sql += '\'';
  }
  return Run(sql);
}

util::Error Connection::Note(util::Error err) {
  if (BreaksConnection(err.code())) broken_ = true;
  return err;
}

void Connection::EvictLeastRecentlyUsed() {
  auto oldest = std::ranges::min_element(
      statements_, {}, [](const auto& entry) { return entry.second.last_use; });
  if (oldest != statements_.end()) statements_.erase(oldest);
}

util::Result<Statement*> Connection::Prepare(std::string_view sql) {
  if (auto found = statements_.find(sql); found != statements_.end()) {
    found->second.last_use = ++use_counter_;
    return found->second.statement.get();
  }
  if (statements_.size() >= kStatementCacheSize) EvictLeastRecentlyUsed();
  util::Result<std::unique_ptr<Statement>> prepared =
      Statement::Prepare(mysql_, sql);
  if (!prepared) return util::Unexpected(Note(prepared.error()));
  auto entry = statements_.try_emplace(
      std::string(sql), CachedStatement{std::move(*prepared), ++use_counter_});
  return entry.first->second.statement.get();
}

util::Result<ExecResult> Connection::Exec(Statement& statement,
                                          std::span<const Param> params) {
  util::Result<ExecResult> result = statement.Exec(params);
  if (!result) return util::Unexpected(Note(result.error()));
  return result;
}

util::Result<Rows> Connection::Query(Statement& statement,
                                     std::span<const Param> params) {
  util::Result<Rows> rows = statement.Query(params, parse_time_);
  if (!rows) return util::Unexpected(Note(rows.error()));
  return rows;
}

util::Status Connection::Run(std::string_view sql) {
  if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
    return util::Unexpected(Note(ConnectionError(mysql_)));
  }
  if (mysql_field_count(mysql_) > 0) {
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (result == nullptr) {
      return util::Unexpected(Note(ConnectionError(mysql_)));
    }
    mysql_free_result(result);
  }
  return {};
}

util::Status Connection::Ping() {
  if (mysql_ping(mysql_) != 0) {
    return util::Unexpected(Note(ConnectionError(mysql_)));
  }
  return {};
}

util::Status Connection::Commit() {
  if (mysql_commit(mysql_) != 0) {
    return util::Unexpected(Note(ConnectionError(mysql_)));
  }
  return {};
}

util::Status Connection::Rollback() {
  if (mysql_rollback(mysql_) != 0) {
    return util::Unexpected(Note(ConnectionError(mysql_)));
  }
  return {};
}

bool Connection::InTransaction() const {
  unsigned status = 0;
  mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status);
  return (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool Connection::PeerClosed() const {
  my_socket fd = mysql_get_socket(mysql_);
  if (fd == MARIADB_INVALID_SOCKET) return true;
  // An idle connection has nothing to read; readable means EOF or an error
  // packet sent just before the server closed it.
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 0) != 0;
}

}  // namespace database
