#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace database {

// Adds key=value to the DSN's parameters unless the text "key=" already
// occurs anywhere in it (a plain substring test, so an explicit setting
// always wins).
std::string appendDSNParam(std::string_view dsn, std::string_view key,
                           std::string_view value);

// Ensures the parameters the rest of the server depends on: DATETIME columns
// read as times and UPDATE reporting matched rows.
std::string normalizeDSN(std::string_view dsn);

// The tls parameter: false, preferred, skip-verify, true.
enum class TlsMode {
  kDisabled,
  kPreferred,   // TLS when the server offers it, plain otherwise; unchecked
  kSkipVerify,  // TLS required, certificate not checked
  kVerify,      // TLS required, certificate checked against the system CAs
};

// A DSN parameter the client does not know, applied with SET on connect.
struct SessionVariable {
  std::string name;  // [A-Za-z0-9_]+
  std::string value;
  // False when the value is a plain number or a bare keyword (ON, DEFAULT,
  // ...) and goes into the statement as written; true when it must be sent
  // as an escaped string literal.
  bool quoted = false;
};

// The connection settings of a DSN of the form
// [user[:password]@][net[(address)]]/dbname[?param=value&...].
struct DsnConfig {
  std::string user;
  std::string password;
  std::string net = "tcp";  // "tcp" or "unix"
  std::string host;         // tcp only
  uint16_t port = 3306;     // tcp only
  std::string socket_path;  // unix only
  std::string database;

  bool parse_time = false;
  bool client_found_rows = false;
  bool multi_statements = false;
  std::vector<std::string> charsets;  // tried in order; empty: utf8mb4
  std::string collation;
  std::optional<std::chrono::nanoseconds> timeout;  // connect; unset: default
  // Per network read or write; unset: 30 s, so a silent server fails.
  std::optional<std::chrono::nanoseconds> read_timeout;
  std::optional<std::chrono::nanoseconds> write_timeout;
  TlsMode tls = TlsMode::kDisabled;
  std::vector<SessionVariable> session_variables;
};

// Parameter values are URL-decoded. Known parameters: parseTime,
// clientFoundRows, multiStatements, charset (comma-separated, first usable
// wins), collation, loc (UTC only), timeout, readTimeout, writeTimeout
// (durations like 5s or 500ms), tls; interpolateParams and
// allowNativePasswords are accepted and ignored. Any other parameter is a
// session variable. Errors read "invalid DSN: ...".
util::Result<DsnConfig> ParseDSN(std::string_view dsn);

}  // namespace database
