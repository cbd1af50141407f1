#pragma once

#include <string>

namespace testsupport {

// A MariaDB server of the test's own, started through scripts/mariadb.sh
// under a temporary directory, for tests that stop and start the database
// under a running server. The destructor stops it and removes its files.
class PrivateMariaDB {
 public:
  PrivateMariaDB();
  ~PrivateMariaDB();
  PrivateMariaDB(const PrivateMariaDB&) = delete;
  PrivateMariaDB& operator=(const PrivateMariaDB&) = delete;

  // Each returns once the server answers, or has ended; false on failure.
  // The first start creates the server's files; a restart keeps the port,
  // so DSNs stay valid.
  bool Start();
  bool Stop();

  // "root@tcp(127.0.0.1:PORT)/", as TestDatabase takes it.
  std::string server() const;

 private:
  bool Script(const std::string& command, const std::string& extra = "");

  std::string dir_;
  int port_ = 0;
};

}  // namespace testsupport
