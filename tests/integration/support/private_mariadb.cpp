/*
 * Runs a database server in a temporary directory by calling a shell script with a command, that
 * directory and sometimes a port. The destructor stops the server before deleting the directory it
 * works in.
 */
#include "private_mariadb.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server_process.h"
#include "test_database.h"

namespace testsupport {

PrivateMariaDB::PrivateMariaDB() : dir_(MakeTempDir("mariadb")) {}

PrivateMariaDB::~PrivateMariaDB() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool PrivateMariaDB::Script(const std::string& command,
                            const std::string& extra) {
  std::string script = SourceDir() + "/scripts/mariadb.sh";
  pid_t child = fork();
  if (child == 0) {
    // The database outlives the script; it must not hold the test run's
    // descriptors (its lock, its output pipes) for as long.
    close_range(3, ~0U, 0);
    // With an empty `extra` the argument list ends one place earlier, so the script sees no third
    // argument.
    execl("/bin/bash", "bash", script.c_str(), command.c_str(), dir_.c_str(),
          extra.empty() ? nullptr : extra.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PrivateMariaDB::Start() {
  // The first start passes no port and reads the chosen one from the directory; later starts pass
  // that port again.
  if (!Script("start", port_ ? std::to_string(port_) : "")) return false;
  if (port_ == 0) std::ifstream(dir_ + "/port") >> port_;
  return port_ != 0;
}

bool PrivateMariaDB::Stop() { return Script("stop"); }

std::string PrivateMariaDB::server() const {
  return "root@tcp(127.0.0.1:" + std::to_string(port_) + ")/";
}

}  // namespace testsupport
