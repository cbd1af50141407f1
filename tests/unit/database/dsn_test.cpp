/*
 * Checks three pieces of DSN handling: adding default parameters to the text, splitting the text
 * into a DsnConfig, and reading duration values. Tables pair inputs with expected results, and the
 * accepted and rejected inputs together fix where one part of a DSN ends and the next begins.
 */
#include "database/dsn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "database/duration.h"

namespace database {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// A missing key is appended, parseTime before clientFoundRows, with '?' when there is no parameter
// list yet and '&' otherwise. A key already present keeps its value, even false:
// "tessro?clientFoundRows=false" gains "&parseTime=true" and nothing else.
TEST(NormalizeDsnTest, EnsuresParseTimeAndFoundRowsWithoutOverriding) {
  struct Case {
    std::string dsn;
    std::string want;
  };
  const Case cases[] = {
      {"root:pw@tcp(localhost:3306)/tessro",
       "root:pw@tcp(localhost:3306)/"
       "tessro?parseTime=true&clientFoundRows=true"},
      {"root:pw@tcp(localhost:3306)/tessro?parseTime=true",
       "root:pw@tcp(localhost:3306)/"
       "tessro?parseTime=true&clientFoundRows=true"},
      {"root:pw@tcp(localhost:3306)/tessro?clientFoundRows=false",
       "root:pw@tcp(localhost:3306)/"
       "tessro?clientFoundRows=false&parseTime=true"},
      {"root:pw@tcp(localhost:3306)/tessro?parseTime=false",
       "root:pw@tcp(localhost:3306)/"
       "tessro?parseTime=false&clientFoundRows=true"},
      {"root:@tcp(localhost:3306)/tessro?charset=utf8mb4&parseTime=true",
       "root:@tcp(localhost:3306)/"
       "tessro?charset=utf8mb4&parseTime=true&clientFoundRows=true"},
      // A '?' inside the password does not open the parameter list.
      {"root:p?w@tcp(h:3306)/db",
       "root:p?w@tcp(h:3306)/db?parseTime=true&clientFoundRows=true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeDSN(c.dsn), c.want) << c.dsn;
  }
}

TEST(NormalizeDsnTest, ExistingKeyIsFoundAnywhereInTheText) {
  // The test is a plain substring match, so a key in the password counts.
  EXPECT_EQ(appendDSNParam("u:xparseTime=1@tcp(h)/d", "parseTime", "true"),
            "u:xparseTime=1@tcp(h)/d");
  // The match is case-sensitive, so "ParseTime=" does not count as "parseTime=" and the parameter
  // is added next to it.
  EXPECT_EQ(appendDSNParam("u@tcp(h)/d?ParseTime=false", "parseTime", "true"),
            "u@tcp(h)/d?ParseTime=false&parseTime=true");
}

TEST(ParseDsnTest, SplitsCredentialsAddressAndDatabase) {
  struct Case {
    std::string dsn;
    std::string user, password, net, host;
    uint16_t port;
    std::string socket, database;
  };
  const Case cases[] = {
      {"root:secret@tcp(db.internal:3307)/tessro", "root", "secret", "tcp",
       "db.internal", 3307, "", "tessro"},
      {"app:p@ss:w/rd@tcp(10.0.0.5:3306)/wms", "app", "p@ss:w/rd", "tcp",
       "10.0.0.5", 3306, "", "wms"},
      {"app:a(b)c?d@tcp(h:1)/wms?parseTime=true", "app", "a(b)c?d", "tcp", "h",
       1, "", "wms"},
      {"app@tcp(localhost)/wms", "app", "", "tcp", "localhost", 3306, "",
       "wms"},
      {"app:@tcp([::1]:3310)/wms", "app", "", "tcp", "::1", 3310, "", "wms"},
      {"app@tcp([fe80::1])/wms", "app", "", "tcp", "fe80::1", 3306, "", "wms"},
      {"app@tcp(::1)/wms", "app", "", "tcp", "::1", 3306, "", "wms"},
      {"app:pw@unix(/run/mysqld/mysqld.sock)/wms", "app", "pw", "unix", "",
       3306, "/run/mysqld/mysqld.sock", "wms"},
      {"app@unix/wms", "app", "", "unix", "", 3306, "/tmp/mysql.sock", "wms"},
      {"app:pw@/wms", "app", "pw", "tcp", "127.0.0.1", 3306, "", "wms"},
      {"app@tcp/wms", "app", "", "tcp", "127.0.0.1", 3306, "", "wms"},
      {"/wms", "", "", "tcp", "127.0.0.1", 3306, "", "wms"},
      {"root@tcp(h:1)/", "root", "", "tcp", "h", 1, "", ""},
      {"root@tcp(h:1)/my%2Fdb+x", "root", "", "tcp", "h", 1, "", "my/db+x"},
      {"", "", "", "tcp", "127.0.0.1", 3306, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    util::Result<DsnConfig> cfg = ParseDSN(c.dsn);
    // The result is dereferenced below, so a failed parse has to stop the test; the remaining rows
    // are then not run.
    ASSERT_TRUE(cfg) << cfg.error().text();
    EXPECT_EQ(cfg->user, c.user);
    EXPECT_EQ(cfg->password, c.password);
    EXPECT_EQ(cfg->net, c.net);
    EXPECT_EQ(cfg->host, c.host);
    EXPECT_EQ(cfg->port, c.port);
    EXPECT_EQ(cfg->socket_path, c.socket);
    EXPECT_EQ(cfg->database, c.database);
  }
}

// Booleans are accepted as "true", "True", "1" and "false", the charset list splits at commas, and
// compound durations add up: "1m30s" is 90 seconds.
TEST(ParseDsnTest, ReadsKnownParameters) {
  util::Result<DsnConfig> cfg = ParseDSN(
      "u:p@tcp(h:1)/d?charset=utf8mb4,utf8&collation=utf8mb4_bin"
      "&parseTime=true&clientFoundRows=1&multiStatements=True&loc=UTC"
      "&timeout=5s&readTimeout=1m30s&writeTimeout=500ms&tls=skip-verify"
      "&interpolateParams=false&allowNativePasswords=true&novalue");
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(cfg->charsets, (std::vector<std::string>{"utf8mb4", "utf8"}));
  EXPECT_EQ(cfg->collation, "utf8mb4_bin");
  EXPECT_TRUE(cfg->parse_time);
  EXPECT_TRUE(cfg->client_found_rows);
  EXPECT_TRUE(cfg->multi_statements);
  EXPECT_EQ(cfg->timeout, nanoseconds(seconds(5)));
  EXPECT_EQ(cfg->read_timeout, nanoseconds(seconds(90)));
  EXPECT_EQ(cfg->write_timeout, nanoseconds(milliseconds(500)));
  EXPECT_EQ(cfg->tls, TlsMode::kSkipVerify);
  // Driver options such as interpolateParams, and a bare "novalue" without '=', must not end up
  // among the session variables.
  EXPECT_TRUE(cfg->session_variables.empty());

  util::Result<DsnConfig> defaults = ParseDSN("u@tcp(h:1)/d");
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->parse_time);
  EXPECT_FALSE(defaults->client_found_rows);
  EXPECT_EQ(defaults->tls, TlsMode::kDisabled);
  // An absent timeout is empty rather than zero, so the two can be told apart.
  EXPECT_FALSE(defaults->timeout);
}

// The value may be a boolean spelling such as "0", and "PREFERRED" matches despite its case; an
// unlisted word such as "custom" is refused in the malformed table below.
TEST(ParseDsnTest, TlsValues) {
  const std::pair<const char*, TlsMode> cases[] = {
      {"false", TlsMode::kDisabled},      {"0", TlsMode::kDisabled},
      {"true", TlsMode::kVerify},         {"skip-verify", TlsMode::kSkipVerify},
      {"PREFERRED", TlsMode::kPreferred},
  };
  for (const auto& [value, mode] : cases) {
    util::Result<DsnConfig> cfg =
        ParseDSN(std::string("u@tcp(h)/d?tls=") + value);
    ASSERT_TRUE(cfg) << value;
    EXPECT_EQ(cfg->tls, mode) << value;
  }
}

// Values are URL-decoded, so %2B gives '+' while a bare '+' gives a space. Surrounding quotes are
// removed and recorded in quoted, and a doubled quote inside them becomes one: %22it%22%22s%22
// yields it"s. A quote in the middle, as in x'y, stays. ON and 60 remain unquoted, while text with
// a space and an empty value are marked quoted.
TEST(ParseDsnTest, UnknownParametersBecomeSessionVariables) {
  util::Result<DsnConfig> cfg = ParseDSN(
      "u@tcp(h)/d?wait_timeout=30&autocommit=ON&sql_mode=%27ANSI%27"
      "&time_zone=%27%2B08:00%27&lc_time_names=a+b&tx=%22it%22%22s%22"
      "&odd=x%27y&wait_timeout=60&empty=");
  ASSERT_TRUE(cfg) << cfg.error().text();
  struct Want {
    std::string name, value;
    bool quoted;
  };
  // wait_timeout appears twice in the DSN: the later 60 wins and takes the later position, after
  // odd and before empty.
  const Want want[] = {
      {"autocommit", "ON", false},   {"sql_mode", "ANSI", true},
      {"time_zone", "+08:00", true}, {"lc_time_names", "a b", true},
      {"tx", "it\"s", true},         {"odd", "x'y", true},
      {"wait_timeout", "60", false}, {"empty", "", true},
  };
  ASSERT_EQ(cfg->session_variables.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const SessionVariable& got = cfg->session_variables[i];
    EXPECT_EQ(got.name, want[i].name);
    EXPECT_EQ(got.value, want[i].value) << got.name;
    EXPECT_EQ(got.quoted, want[i].quoted) << got.name;
  }
}

// Each row pairs a DSN with a fragment of its error, so the rest of the wording may change. A
// negative readTimeout is refused here although ParseDuration accepts "-3s", so the sign is the
// DSN parser's own check.
TEST(ParseDsnTest, RejectsMalformedDsns) {
  const std::pair<const char*, const char*> cases[] = {
      {"root:pw@tcp(h:3306)", "missing the slash"},
      {"root@tcp(h:3306/db", "not terminated"},
      {"root@tcp(h)/db?loc=Asia/Shanghai", "escape"},
      {"root@udp(h)/db", "unknown network"},
      {"root@tcp(h:99999)/db", "invalid port"},
      {"root@tcp(h:)/db", "invalid port"},
      {"root@tcp([::1)/db", "missing ']'"},
      {"root@tcp(:3306)/db", "missing host"},
      {"root@tcp(h)/db?parseTime=yes", "invalid bool value for parseTime"},
      {"root@tcp(h)/db?timeout=5", "invalid duration for timeout"},
      {"root@tcp(h)/db?readTimeout=-1s", "invalid duration for readTimeout"},
      {"root@tcp(h)/db?loc=Local", "only UTC"},
      {"root@tcp(h)/db?tls=custom", "unsupported tls"},
      {"root@tcp(h)/db?charset=utf8%3BDROP", "invalid charset"},
      {"root@tcp(h)/db?collation=a+b", "invalid collation"},
      {"root@tcp(h)/db?x%3Dy;z=1", "invalid parameter name"},
      {"root@tcp(h)/db?sql-mode=1", "invalid parameter name"},
      {"root@tcp(h)/db?x=%zz", "invalid URL escape"},
      {"root@tcp(h)/d%2", "invalid URL escape"},
  };
  for (const auto& [dsn, fragment] : cases) {
    util::Result<DsnConfig> cfg = ParseDSN(dsn);
    ASSERT_FALSE(cfg) << dsn;
    EXPECT_TRUE(cfg.error().text().starts_with("invalid DSN: "))
        << cfg.error().text();
    EXPECT_NE(cfg.error().text().find(fragment), std::string::npos)
        << dsn << " -> " << cfg.error().text();
  }
}

// A number needs a unit, "0" being the exception. Parts add up, so "1h30m" is 3600 + 1800 = 5400
// seconds, and a fraction scales with its unit, so "1.5m" is 90 seconds. Digits may be missing on
// one side of the point, but a space or a day unit gives nullopt.
TEST(ParseDurationTest, GoNotation) {
  const std::pair<const char*, std::optional<nanoseconds>> cases[] = {
      {"0", nanoseconds(0)},        {"5s", seconds(5)},
      {"500ms", milliseconds(500)}, {"1.5m", seconds(90)},
      {"1h30m", seconds(5400)},     {"2us", nanoseconds(2000)},
      {"-3s", seconds(-3)},         {".5s", milliseconds(500)},
      {"", std::nullopt},           {"5", std::nullopt},
      {"s", std::nullopt},          {"5 s", std::nullopt},
      {"5d", std::nullopt},         {"1.s", seconds(1)},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(ParseDuration(text), want) << text;
  }
}

}  // namespace
}  // namespace database
