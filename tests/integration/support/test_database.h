#pragma once

#include <mysql.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A database of its own on the test MariaDB server (WMS_TEST_DSN_BASE),
// created from scripts/init.sql and dropped when the object goes away.
class TestDatabase {
 public:
  // `label` makes the name readable in a shared server; the pid makes it
  // unique per test process. `server` ("user@tcp(host:port)/") is another
  // server than the test MariaDB, such as one the test stops and starts.
  explicit TestDatabase(const std::string& label, bool load_schema = true,
                        std::optional<std::string> server = std::nullopt);
  // An existing database, such as one a cluster's servers already use; it
  // is left in place when the object goes away.
  static std::unique_ptr<TestDatabase> Attach(const std::string& server,
                                              const std::string& name);
  // Another connection to this database, for a transaction of its own.
  std::unique_ptr<TestDatabase> Session() const {
    return Attach(server_, name_);
  }
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // False when no test server is configured; tests then skip.
  static bool Available();

  const std::string& name() const { return name_; }
  // DSN for the server process, in the MySQL driver's form.
  std::string Dsn() const;

  // Runs statements (several separated by ";" allowed); aborts the test
  // process on failure, since a broken fixture makes every result useless.
  void Exec(const std::string& sql);
  // First column of the first row, nullopt when there is no row or NULL.
  std::optional<std::string> Scalar(const std::string& sql);
  std::vector<std::vector<std::optional<std::string>>> Rows(
      const std::string& sql);
  // Loads a file of SQL statements into this database.
  void LoadFile(const std::string& path);
  // A new connection in place of one the server has dropped (a restart).
  void Reconnect();

 private:
  TestDatabase(std::string server, std::string name);
  MYSQL* Connect(const char* database);

  std::string server_;
  std::string name_;
  bool owned_ = true;
  // Threads of one test take turns on the connection: the client library
  // does not share one, and a crossed exchange waited forever.
  std::mutex mutex_;
  MYSQL* connection_ = nullptr;
};

std::string SourceDir();

}  // namespace testsupport
