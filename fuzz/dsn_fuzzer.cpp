// Database DSNs from the settings. What parses must keep the documented
// shape, and the parameters the server appends must neither break a DSN
// that parsed nor change anything but themselves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/dsn.h"
#include "property.h"

namespace {

// Checks database::ParseDSN and database::normalizeDSN against each other on arbitrary text. The
// input is normalized first, whether or not it parses, and then parsed both as given and as
// normalized. A rejected input only has its error prefix checked. An accepted one must have a
// sound shape and must match its normalized form in every compared field.
bool IsIdentifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
  });
}

void CheckShape(const database::DsnConfig& config) {
  fuzz::Require(config.net == "tcp" || config.net == "unix",
                "the network is tcp or unix");
  if (config.net == "tcp") {
    fuzz::Require(!config.host.empty(), "tcp names a host");
  } else {
    fuzz::Require(!config.socket_path.empty(), "unix names a socket");
  }
  for (const std::string& charset : config.charsets) {
    fuzz::Require(IsIdentifier(charset), "charsets are identifiers");
  }
  fuzz::Require(config.collation.empty() || IsIdentifier(config.collation),
                "a collation is an identifier");
  for (const auto& variable : config.session_variables) {
    fuzz::Require(IsIdentifier(variable.name),
                  "session variable names are identifiers");
  }
  for (const auto* timeout :
       {&config.timeout, &config.read_timeout, &config.write_timeout}) {
    // An absent timeout is valid and so is zero; only a negative count fails.
    fuzz::Require(!*timeout || (*timeout)->count() >= 0,
                  "timeouts are not negative");
  }
}

// Leaves out parse_time and client_found_rows, which normalizing may change; the entry point
// checks those itself. Session variables must match in order as well as in name, value and
// quoting.
bool SameExceptAppended(const database::DsnConfig& a,
                        const database::DsnConfig& b) {
  auto same_variables = std::ranges::equal(
      a.session_variables, b.session_variables,
      [](const auto& x, const auto& y) {
        return x.name == y.name && x.value == y.value && x.quoted == y.quoted;
      });
  return a.user == b.user && a.password == b.password && a.net == b.net &&
         a.host == b.host && a.port == b.port &&
         a.socket_path == b.socket_path && a.database == b.database &&
         a.multi_statements == b.multi_statements && a.charsets == b.charsets &&
         a.collation == b.collation && a.timeout == b.timeout &&
         a.read_timeout == b.read_timeout &&
         a.write_timeout == b.write_timeout && a.tls == b.tls && same_variables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view dsn = fuzz::Text(data, size);
  std::string normalized = database::normalizeDSN(dsn);
  fuzz::Require(normalized.starts_with(dsn), "parameters are only appended");
  // Guards against appending a parameter that is already there.
  fuzz::Require(database::normalizeDSN(normalized) == normalized,
                "normalizing twice changes nothing");

  auto config = database::ParseDSN(dsn);
  if (!config) {
    fuzz::Require(config.error().text().starts_with("invalid DSN: "),
                  "errors say the DSN is invalid");
    return 0;
  }
  CheckShape(*config);
  if (dsn.empty()) return 0;  // the defaults; nothing to append to
  auto appended = database::ParseDSN(normalized);
  fuzz::Require(appended.has_value(), "appended parameters keep it valid");
  fuzz::Require(SameExceptAppended(*config, *appended),
                "appended parameters change nothing else");
  // The search covers the whole text, not just the parameters. A DSN that already says
  // "parseTime=false" keeps its own choice, and one with "parseTime=" inside the password merely
  // skips the check.
  if (dsn.find("parseTime=") == std::string_view::npos) {
    fuzz::Require(appended->parse_time, "parseTime is appended");
  }
  if (dsn.find("clientFoundRows=") == std::string_view::npos) {
    fuzz::Require(appended->client_found_rows, "clientFoundRows is appended");
  }
  return 0;
}
