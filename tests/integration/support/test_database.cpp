/*
 * Gives a test a database over a MySQL client connection and runs its SQL there. The server string
 * comes from the caller or the environment; it is parsed at each connect and also begins the DSN,
 * so the test and the server process reach the same place. An owning object recreates its
 * database, may load the schema, and drops the database at the end, while an attached one just
 * opens and closes a connection. Exec and Rows hold the mutex for a whole exchange, and Scalar and
 * LoadFile go through them. Failures outside the destructor end the process.
 */
#include "test_database.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace testsupport {
namespace {

struct ServerAddress {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string user = "root";
  std::string password;
};

// Parses "user[:password]@tcp(host:port)/".
ServerAddress ParseBase(const std::string& base) {
  ServerAddress address;
  // The last '@' ends the credentials and the first ':' ends the user name, so a password may
  // contain both: "a:b@c@tcp(db:3307)/" gives user a, password b@c, host db and port 3307.
  size_t at = base.rfind('@');
  std::string credentials = base.substr(0, at);
  size_t colon = credentials.find(':');
  address.user = credentials.substr(0, colon);
  if (colon != std::string::npos)
    address.password = credentials.substr(colon + 1);
  size_t open = base.find('(', at);
  size_t close = base.find(')', open);
  std::string host_port = base.substr(open + 1, close - open - 1);
  size_t port_colon = host_port.rfind(':');
  address.host = host_port.substr(0, port_colon);
  address.port = unsigned(std::stoul(host_port.substr(port_colon + 1)));
  return address;
}

std::string Base() {
  const char* base = std::getenv("WMS_TEST_DSN_BASE");
  return base ? base : "";
}

// Aborting runs no destructors, so an owned database stays on the server after a failure. Without
// a connection the message ends in an empty reason.
[[noreturn]] void Die(const std::string& what, MYSQL* connection) {
  std::fprintf(stderr, "test database: %s: %s\n", what.c_str(),
               connection ? mysql_error(connection) : "");
  std::abort();
}

}  // namespace

std::string SourceDir() {
  const char* dir = std::getenv("WMS_SOURCE_DIR");
  return dir ? dir : WMS_DEFAULT_SOURCE_DIR;
}

bool TestDatabase::Available() { return !Base().empty(); }

TestDatabase::TestDatabase(const std::string& label, bool load_schema,
                           std::optional<std::string> server)
    : server_(server.value_or(Base())),
      name_("wms_it_" + label + "_" + std::to_string(getpid())) {
  // No default database is named, since the one to use does not exist yet.
  MYSQL* admin = Connect(nullptr);
  std::string create = "DROP DATABASE IF EXISTS `" + name_ +
                       "`; CREATE DATABASE `" + name_ +
                       "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci";
  // Exec works on connection_, so it has to be set before the first statement.
  connection_ = admin;
  Exec(create);
  if (mysql_select_db(connection_, name_.c_str()) != 0) {
    Die("select database", connection_);
  }
  if (load_schema) LoadFile(SourceDir() + "/scripts/init.sql");
}

TestDatabase::TestDatabase(std::string server, std::string name)
    : server_(std::move(server)), name_(std::move(name)), owned_(false) {
  connection_ = Connect(name_.c_str());
}

std::unique_ptr<TestDatabase> TestDatabase::Attach(const std::string& server,
                                                   const std::string& name) {
  return std::unique_ptr<TestDatabase>(new TestDatabase(server, name));
}

TestDatabase::~TestDatabase() {
  if (connection_ == nullptr) return;
  if (!owned_) {
    mysql_close(connection_);
    return;
  }
  std::string drop = "DROP DATABASE IF EXISTS `" + name_ + "`";
  // The result is ignored: a failed drop must not abort a test that has finished.
  mysql_query(connection_, drop.c_str());
  mysql_close(connection_);
}

void TestDatabase::Reconnect() {
  // Held across close and connect, so that no other thread uses the closed handle in between.
  std::lock_guard lock(mutex_);
  mysql_close(connection_);
  connection_ = Connect(name_.c_str());
}

MYSQL* TestDatabase::Connect(const char* database) {
  ServerAddress address = ParseBase(server_);
  MYSQL* connection = mysql_init(nullptr);
  mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(connection, address.host.c_str(),
                          address.user.c_str(), address.password.c_str(),
                          database, address.port, nullptr,
                          CLIENT_MULTI_STATEMENTS)) {
    Die("connect", connection);
  }
  return connection;
}

std::string TestDatabase::Dsn() const {
  return server_ + name_ + "?charset=utf8mb4&parseTime=true";
}

void TestDatabase::Exec(const std::string& sql) {
  std::lock_guard lock(mutex_);
  if (mysql_query(connection_, sql.c_str()) != 0) Die(sql, connection_);
  // Each statement's result must be fetched before the connection takes another command.
  // mysql_next_result returns 0 while results remain, -1 at the end and a positive value on error,
  // so the check after the loop catches a later statement that failed.
  do {
    MYSQL_RES* result = mysql_store_result(connection_);
    if (result) mysql_free_result(result);
  } while (mysql_next_result(connection_) == 0);
  if (mysql_errno(connection_) != 0) Die(sql, connection_);
}

std::vector<std::vector<std::optional<std::string>>> TestDatabase::Rows(
    const std::string& sql) {
  std::lock_guard lock(mutex_);
  if (mysql_query(connection_, sql.c_str()) != 0) Die(sql, connection_);
  MYSQL_RES* result = mysql_store_result(connection_);
  std::vector<std::vector<std::optional<std::string>>> rows;
  // A statement without a result set gives no rows.
  if (result == nullptr) return rows;
  unsigned columns = mysql_num_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    unsigned long* lengths = mysql_fetch_lengths(result);
    std::vector<std::optional<std::string>> values;
    for (unsigned i = 0; i < columns; ++i) {
      if (row[i] == nullptr) {
        values.emplace_back(std::nullopt);
      } else {
        // The explicit length keeps values that contain zero bytes whole.
        values.emplace_back(std::string(row[i], lengths[i]));
      }
    }
    rows.push_back(std::move(values));
  }
  mysql_free_result(result);
  return rows;
}

std::optional<std::string> TestDatabase::Scalar(const std::string& sql) {
  auto rows = Rows(sql);
  if (rows.empty() || rows[0].empty()) return std::nullopt;
  return rows[0][0];
}

void TestDatabase::LoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "test database: cannot read %s\n", path.c_str());
    std::abort();
  }
  std::stringstream text;
  text << in.rdbuf();
  Exec(text.str());
}

}  // namespace testsupport
