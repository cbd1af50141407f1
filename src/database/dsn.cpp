/*
 * Parses a DSN of the form user:password@net(address)/database?params into a DsnConfig. ParseDSN
 * cuts the text into credentials, network, address, database name and parameters, then ParseParams
 * decodes each value and ApplyParam stores it in a known field or as a session variable. The
 * address is interpreted last, because its meaning depends on the network. The first failure ends
 * parsing with an "invalid DSN" error. Names, charsets and collations are checked here because
 * Connection later puts them into SET statements without escaping.
 */
#include "database/dsn.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "database/duration.h"

namespace database {
namespace {

constexpr uint16_t kDefaultPort = 3306;
constexpr std::string_view kDefaultTcpAddress = "127.0.0.1:3306";
constexpr std::string_view kDefaultSocket = "/tmp/mysql.sock";

util::Error Invalid(std::string_view what) {
  return util::Error(fmt::format("invalid DSN: {}", what));
}

// Spelled out as ASCII ranges, so the result does not depend on the locale.
bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

bool IsIdentifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, IsIdentifierChar);
}

// A word such as ON or utf8mb4 qualifies; 1abc does not, because it starts with a digit.
bool IsKeyword(std::string_view text) {
  return IsIdentifier(text) && !(text[0] >= '0' && text[0] <= '9');
}

// Allows one sign and one dot with digits on both sides: "-1.5" passes, while ".5", "5." and "1e3"
// do not and are therefore sent as quoted strings.
bool IsPlainNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    text.remove_prefix(1);
  }
  size_t dot = text.find('.');
  auto digits = [](std::string_view part) {
    return !part.empty() && std::ranges::all_of(part, [](char c) {
      return c >= '0' && c <= '9';
    });
  };
  if (dot == std::string_view::npos) return digits(text);
  return digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; query values also turn '+' into a space, path segments
// (the database name) do not.
util::Result<std::string> Unescape(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text, so a cut-off escape such as "%2" at the end is an
      // error rather than a read past the end.
      int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        return util::Unexpected(Invalid(
            fmt::format("invalid URL escape \"{}\"", text.substr(i, 3))));
      }
      // For "%2F" the digits are 2 and 15, giving 47, which is '/'. The index then skips both
      // digits, so a decoded '%' is not decoded again.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

util::Result<bool> ParseBool(std::string_view key, std::string_view value) {
  if (value == "1" || value == "true" || value == "TRUE" || value == "True") {
    return true;
  }
  if (value == "0" || value == "false" || value == "FALSE" ||
      value == "False") {
    return false;
  }
  return util::Unexpected(
      Invalid(fmt::format("invalid bool value for {}: {}", key, value)));
}

// Zero is accepted; a negative duration is refused like one that does not parse.
util::Result<std::chrono::nanoseconds> ParseTimeout(std::string_view key,
                                                    std::string_view value) {
  std::optional<std::chrono::nanoseconds> duration = ParseDuration(value);
  if (!duration || duration->count() < 0) {
    return util::Unexpected(
        Invalid(fmt::format("invalid duration for {}: {}", key, value)));
  }
  return *duration;
}

util::Result<TlsMode> ParseTls(std::string_view value) {
  // Boolean spellings are tried first; when that fails its error is dropped and the value is
  // compared with the named modes, ignoring case.
  if (auto flag = ParseBool("tls", value)) {
    return *flag ? TlsMode::kVerify : TlsMode::kDisabled;
  }
  std::string lower(value);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  if (lower == "skip-verify") return TlsMode::kSkipVerify;
  if (lower == "preferred") return TlsMode::kPreferred;
  return util::Unexpected(Invalid(fmt::format(
      "unsupported tls value \"{}\" (use true, false, skip-verify or "
      "preferred)",
      value)));
}

// A value wrapped in matching quotes is taken as the literal it spells, so
// DSNs written for drivers that paste values into SET verbatim keep working.
SessionVariable MakeSessionVariable(std::string name, std::string value) {
  // Numbers and bare words go into SET as they are, so ON stays a keyword and 1 a number.
  // Everything else is marked as quoted, and Connection escapes it before sending.
  if (IsPlainNumber(value) || IsKeyword(value)) {
    return {std::move(name), std::move(value), false};
  }
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
      value.back() == value.front()) {
    char quote = value.front();
    std::string inner;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      inner.push_back(value[i]);
      // A doubled quote stands for one: from 'it''s' the loop copies i, t and the first inner
      // quote, skips the second, then copies s, giving it's.
      if (value[i] == quote && value[i + 1] == quote && i + 2 < value.size()) {
        ++i;
      }
    }
    return {std::move(name), std::move(inner), true};
  }
  return {std::move(name), std::move(value), true};
}

util::Status ApplyParam(DsnConfig& cfg, std::string_view key,
                        const std::string& value) {
  // Both helpers write to the target only after the value has parsed, so a bad value leaves the
  // field as it was.
  auto set_bool = [&](bool& target) -> util::Status {
    auto parsed = ParseBool(key, value);
    if (!parsed) return util::Unexpected(parsed.error());
    target = *parsed;
    return {};
  };
  auto set_timeout =
      [&](std::optional<std::chrono::nanoseconds>& target) -> util::Status {
    auto parsed = ParseTimeout(key, value);
    if (!parsed) return util::Unexpected(parsed.error());
    target = *parsed;
    return {};
  };

  if (key == "parseTime") return set_bool(cfg.parse_time);
  if (key == "clientFoundRows") return set_bool(cfg.client_found_rows);
  if (key == "multiStatements") return set_bool(cfg.multi_statements);
  // These two are accepted without effect, but their value must still be a valid bool.
  if (key == "interpolateParams" || key == "allowNativePasswords") {
    bool ignored = false;
    return set_bool(ignored);
  }
  if (key == "timeout") return set_timeout(cfg.timeout);
  if (key == "readTimeout") return set_timeout(cfg.read_timeout);
  if (key == "writeTimeout") return set_timeout(cfg.write_timeout);
  if (key == "charset") {
    // A repeated charset parameter replaces the earlier list. The order is kept because Connection
    // tries the names in turn and stops at the first that works.
    cfg.charsets.clear();
    size_t start = 0;
    while (true) {
      size_t comma = value.find(',', start);
      // At the last name comma is npos, and substr cuts the oversized length to the rest of the
      // text. An empty name, as in "utf8mb4,,latin1", fails the identifier check.
      std::string name = value.substr(start, comma - start);
      if (!IsIdentifier(name)) {
        return util::Unexpected(
            Invalid(fmt::format("invalid charset \"{}\"", name)));
      }
      cfg.charsets.push_back(std::move(name));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return {};
  }
  if (key == "collation") {
    if (!IsIdentifier(value)) {
      return util::Unexpected(
          Invalid(fmt::format("invalid collation \"{}\"", value)));
    }
    cfg.collation = value;
    return {};
  }
  if (key == "loc") {
    // Times are exchanged as UTC wall-clock values throughout the server.
    if (value != "UTC") {
      return util::Unexpected(Invalid(fmt::format(
          "unsupported loc \"{}\" (only UTC is supported)", value)));
    }
    return {};
  }
  if (key == "tls") {
    auto mode = ParseTls(value);
    if (!mode) return util::Unexpected(mode.error());
    cfg.tls = *mode;
    return {};
  }

  // Any key not handled above becomes a session variable. Its name is pasted unescaped into SET,
  // which is why only identifier characters may pass.
  if (!IsIdentifier(key)) {
    return util::Unexpected(
        Invalid(fmt::format("invalid parameter name \"{}\"", key)));
  }
  // The last setting of a variable wins, and it moves to the end of the list.
  std::erase_if(cfg.session_variables,
                [&](const SessionVariable& v) { return v.name == key; });
  cfg.session_variables.push_back(MakeSessionVariable(std::string(key), value));
  return {};
}

util::Status ParseParams(DsnConfig& cfg, std::string_view params) {
  while (!params.empty()) {
    size_t amp = params.find('&');
    std::string_view pair = params.substr(0, amp);
    params = amp == std::string_view::npos ? std::string_view()
                                           : params.substr(amp + 1);
    // Pairs are split before decoding, so a value can carry '&' as %26. The first '=' ends the
    // key: "a=b=c" gives key a and value "b=c". A piece without '=' is skipped, and keys are not
    // decoded.
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    auto value = Unescape(pair.substr(eq + 1), true);
    if (!value) return util::Unexpected(value.error());
    if (auto status = ApplyParam(cfg, pair.substr(0, eq), *value); !status) {
      return status;
    }
  }
  return {};
}

util::Result<uint16_t> ParsePort(std::string_view text) {
  unsigned port = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be digits: "3306x" stops before the end and 70000 parses but exceeds the
  // range. An empty port, as in "db:", fails too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      port > 65535) {
    return util::Unexpected(Invalid(fmt::format("invalid port \"{}\"", text)));
  }
  return static_cast<uint16_t>(port);
}

// host, host:port, [v6], [v6]:port, or a bare IPv6 address.
util::Status ParseTcpAddress(DsnConfig& cfg, std::string_view address) {
  if (address.empty()) address = kDefaultTcpAddress;
  std::string_view host = address;
  std::optional<std::string_view> port;
  // In "[::1]:3307" the bracket closes at index 4, so the host is "::1", the rest is ":3307" and
  // the port becomes "3307".
  if (address.front() == '[') {
    size_t close = address.find(']');
    if (close == std::string_view::npos) {
      return util::Unexpected(
          Invalid(fmt::format("missing ']' in address \"{}\"", address)));
    }
    host = address.substr(1, close - 1);
    std::string_view rest = address.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return util::Unexpected(
            Invalid(fmt::format("invalid address \"{}\"", address)));
      }
      port = rest.substr(1);
    }
  } else if (std::ranges::count(address, ':') == 1) {
    size_t colon = address.find(':');
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  if (host.empty()) {
    return util::Unexpected(
        Invalid(fmt::format("missing host in address \"{}\"", address)));
  }
  cfg.host = host;
  cfg.port = kDefaultPort;
  if (port) {
    auto parsed = ParsePort(*port);
    if (!parsed) return util::Unexpected(parsed.error());
    cfg.port = *parsed;
  }
  return {};
}

util::Status ApplyAddress(DsnConfig& cfg, std::string_view address) {
  if (cfg.net == "tcp") return ParseTcpAddress(cfg, address);
  if (cfg.net == "unix") {
    cfg.socket_path = address.empty() ? kDefaultSocket : address;
    return {};
  }
  return util::Unexpected(Invalid(
      fmt::format("unknown network \"{}\" (use tcp or unix)", cfg.net)));
}

}  // namespace

// Only a '?' after the database name's slash opens the parameters: one in
// the password must not turn the new parameter into part of the name.
std::string appendDSNParam(std::string_view dsn, std::string_view key,
                           std::string_view value) {
  std::string result(dsn);
  // A DSN that already sets the key keeps its own value, so an explicit parseTime=false is not
  // overridden.
  if (result.find(fmt::format("{}=", key)) != std::string::npos) return result;
  size_t slash = result.rfind('/');
  size_t tail = slash == std::string::npos ? 0 : slash + 1;
  result += result.find('?', tail) == std::string::npos ? '?' : '&';
  result += key;
  result += '=';
  result += value;
  return result;
}

std::string normalizeDSN(std::string_view dsn) {
  // The inner call runs first and adds the '?' where needed: "tcp(db)/app" becomes
  // "tcp(db)/app?parseTime=true&clientFoundRows=true".
  return appendDSNParam(appendDSNParam(dsn, "parseTime", "true"),
                        "clientFoundRows", "true");
}

// The credentials may contain any character, so the text is split from the
// right: the last '/' starts the database name and the last '@' before it
// ends the credentials. A '/' inside a parameter value must therefore be
// escaped as %2F.
util::Result<DsnConfig> ParseDSN(std::string_view dsn) {
  DsnConfig cfg;
  std::string address;
  if (!dsn.empty()) {
    size_t slash = dsn.rfind('/');
    if (slash == std::string_view::npos) {
      return util::Unexpected(
          Invalid("missing the slash separating the database name"));
    }
    std::string_view head = dsn.substr(0, slash);
    std::string_view tail = dsn.substr(slash + 1);

    size_t at = head.rfind('@');
    std::string_view location = head;
    if (at != std::string_view::npos) {
      std::string_view credentials = head.substr(0, at);
      // The first colon ends the user name, so a password may contain colons but a user name may
      // not. Without a colon the password is left unset.
      size_t colon = credentials.find(':');
      cfg.user = credentials.substr(0, colon);
      if (colon != std::string_view::npos) {
        cfg.password = credentials.substr(colon + 1);
      }
      location = head.substr(at + 1);
    }

    size_t paren = location.find('(');
    if (paren != std::string_view::npos) {
      if (location.back() != ')') {
        // A ')' followed by more text usually means the last '/' was inside a parameter:
        // "tcp(h)/db?x=a/b" is split after "x=a", so the head no longer ends in ')'.
        if (location.find(')', paren) != std::string_view::npos) {
          return util::Unexpected(Invalid(
              "text after the address; did you forget to escape a '/' in a "
              "parameter value?"));
        }
        return util::Unexpected(
            Invalid("network address not terminated (missing ')')"));
      }
      // For "tcp(localhost:3306)" paren is 3 and the size 19, so 14 characters from index 4 give
      // "localhost:3306", and location shrinks to "tcp".
      address = location.substr(paren + 1, location.size() - paren - 2);
      location = location.substr(0, paren);
    }
    // Text without parentheses is read as the network name, so "localhost:3306/db" fails later as
    // an unknown network. An empty location keeps the default of DsnConfig.
    if (!location.empty()) cfg.net = location;

    size_t question = tail.find('?');
    auto database = Unescape(tail.substr(0, question), false);
    if (!database) return util::Unexpected(database.error());
    cfg.database = std::move(*database);
    if (question != std::string_view::npos) {
      if (auto status = ParseParams(cfg, tail.substr(question + 1)); !status) {
        return util::Unexpected(status.error());
      }
    }
  }
  // This also runs for an empty DSN or one without an address, so that the default host and port
  // or socket path get filled in.
  if (auto status = ApplyAddress(cfg, address); !status) {
    return util::Unexpected(status.error());
  }
  return cfg;
}

}  // namespace database
