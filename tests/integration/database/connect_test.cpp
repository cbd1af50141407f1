/*
 * Follows a DSN from text to a live connection, both through the process-wide Init, DB and Close
 * and through pools opened directly. The two InitTest cases need no configured server and expect
 * Init to fail, at the ping and at the parse. The others use DatabaseTest and read session
 * variables back from the server to see which settings took effect. An unusable charset or TLS
 * mode does not stop a pool from opening, so those tests call Ping and judge its status.
 */
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "database/database.h"
#include "database/dsn.h"
#include "database_fixture.h"

namespace database {
namespace {

using namespace std::chrono_literals;
using testing::DatabaseTest;
using testing::DsnBase;
using testing::TestDsn;

// A loopback port nobody listens on.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port is still 0 from the zeroed address, so the kernel picks a free one and getsockname
  // writes it back. As nothing calls listen on it, a later connection there is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(InitTest, UnreachableServerFailsThePingQuickly) {
  auto started = std::chrono::steady_clock::now();
  util::Status status =
      Init(fmt::format("root:pw@tcp(127.0.0.1:{})/tessro", ClosedPort()));
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().text().starts_with("failed to ping database: "))
      << status.error().text();
  // A refused loopback connection fails at once, so this bound catches an Init that waits out a
  // long timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // A failed Init must leave no pool behind for DB to hand out.
  EXPECT_THROW(DB(), std::logic_error);
}

TEST(InitTest, UnusableDsnFailsTheOpen) {
  // The address is not followed by a slash, so parsing fails before any connection is tried and it
  // does not matter whether a server listens on that port.
  util::Status status = Init("root:pw@tcp(localhost:3306)");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "failed to open database: invalid DSN: missing the slash "
            "separating the database name");
}

TEST_F(DatabaseTest, InitNormalisesTheDsnAndServesDB) {
  // The DSN has no parameters, so the Scan into a util::Time below depends on Init adding
  // parseTime itself.
  ASSERT_TRUE(Init(TestDsn("")));
  util::Result<Row> row = DB().QueryRow("SELECT UTC_TIMESTAMP()");
  ASSERT_TRUE(row) << row.error().text();
  util::Time now;
  ASSERT_TRUE(row->Scan(now)) << "parseTime was not added";
  EXPECT_LT(util::Time::Now().UnixSeconds() - now.UnixSeconds(), 60);
  ASSERT_TRUE(Close());
  EXPECT_THROW(DB(), std::logic_error);
  // Closing again with nothing open counts as success.
  EXPECT_TRUE(Close());
}

class SessionSettingsTest : public DatabaseTest {
 protected:
  // A failed query comes back as "error: ..." text, so the caller's comparison fails and shows the
  // reason. The expression is pasted into the SQL, so pass only fixed text.
  std::string SessionValue(Pool& pool, std::string_view expression) {
    util::Result<Row> row = pool.QueryRow(fmt::format("SELECT {}", expression));
    std::string value;
    if (!row) return "error: " + row.error().text();
    EXPECT_TRUE(row->Scan(value));
    return value;
  }
};

TEST_F(SessionSettingsTest, UnknownParametersAreSetOnTheSession) {
  // The time zone decodes to '+08:00' with its quotes, yet the server reports it without them: the
  // quotes delimit the value and are not part of it.
  Pool pool = OpenPool(
      "parseTime=true&wait_timeout=77&time_zone=%27%2B08:00%27"
      "&sql_mode=ANSI_QUOTES");
  EXPECT_EQ(SessionValue(pool, "@@session.wait_timeout"), "77");
  EXPECT_EQ(SessionValue(pool, "@@session.time_zone"), "+08:00");
  EXPECT_EQ(SessionValue(pool, "@@session.sql_mode"), "ANSI_QUOTES");
}

TEST_F(SessionSettingsTest, ParameterValuesCannotInjectSql) {
  // Pasted verbatim this would set wait_timeout as well and succeed.
  Pool pool = OpenPool("time_zone=%2B00:00%27,wait_timeout=%2777");
  // The whole decoded value reaches the server as one time zone name, which it rejects with 1298,
  // unknown time zone.
  util::Status ping = pool.Ping();
  ASSERT_FALSE(ping);
  EXPECT_EQ(ping.error().code(), 1298u) << ping.error().text();
}

TEST_F(SessionSettingsTest, CharsetAndCollation) {
  // The charsets are tried in order: the server does not know the first, so the second one
  // applies.
  Pool fallback = OpenPool("charset=nosuch,latin1");
  EXPECT_EQ(SessionValue(fallback, "@@character_set_client"), "latin1");

  Pool collated = OpenPool("charset=utf8mb4&collation=utf8mb4_bin");
  EXPECT_EQ(SessionValue(collated, "@@character_set_results"), "utf8mb4");
  EXPECT_EQ(SessionValue(collated, "@@collation_connection"), "utf8mb4_bin");

  Pool unusable = OpenPool("charset=nosuch");
  util::Status ping = unusable.Ping();
  ASSERT_FALSE(ping);
  EXPECT_NE(ping.error().text().find("no usable charset"), std::string::npos)
      << ping.error().text();
}

TEST_F(SessionSettingsTest, TlsModesAgainstTheServer) {
  Pool probe = OpenPool("");
  // An error text is not "YES" either, so a server that cannot answer counts as one without TLS.
  bool server_tls = SessionValue(probe, "@@have_ssl") == "YES";

  Pool preferred = OpenPool("tls=preferred");
  EXPECT_TRUE(preferred.Ping());
  Pool unverified = OpenPool("tls=skip-verify");
  // skip-verify still insists on encryption, so it connects exactly when the server offers TLS,
  // while preferred falls back to plain text.
  EXPECT_EQ(bool(unverified.Ping()), server_tls);
  if (!server_tls) {
    Pool verified = OpenPool("tls=true");
    EXPECT_FALSE(verified.Ping());
  }
}

TEST_F(SessionSettingsTest, ConnectsOverTheUnixSocket) {
  Pool probe = OpenPool("");
  std::string socket = SessionValue(probe, "@@socket");
  std::error_code error;
  // The path is the server's own view, which may not exist on this machine. The error_code
  // overload returns false then instead of throwing.
  if (!std::filesystem::is_socket(socket, error)) {
    GTEST_SKIP() << "the server's socket " << socket << " is not reachable";
  }
  util::Result<DsnConfig> base = ParseDSN(*DsnBase());
  ASSERT_TRUE(base);
  std::string dsn = fmt::format("{}:{}@unix({})/{}", base->user, base->password,
                                socket, TestDsn("").substr(DsnBase()->size()));
  util::Result<Pool> pool = Pool::Open(dsn);
  ASSERT_TRUE(pool);
  util::Status ping = pool->Ping();
  EXPECT_TRUE(ping) << ping.error().text();
}

}  // namespace
}  // namespace database
