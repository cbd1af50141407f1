#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// Settings for one server process. Values of std::nullopt remove the
// variable from the environment entirely.
struct ServerSettings {
  std::map<std::string, std::optional<std::string>> env;
  // Working directory (the server serves ./frontend/dist and ./uploads).
  std::string workdir;
  // Runs in the child just before the binary replaces it, to change what
  // the process may do (limits, user, mounts). System calls only: the
  // parent may have threads. False ends the child with status 126.
  std::function<bool()> before_exec;
};

// The real server binary, started as a child process on a free loopback
// port. The destructor ends it.
class ServerProcess {
 public:
  explicit ServerProcess(ServerSettings settings);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until the port accepts connections; false when the process ended
  // first or did not come up in time.
  bool WaitReady(int timeout_ms = 30000);
  // Waits for the process to end; its exit status, or nullopt on timeout.
  std::optional<int> WaitExit(int timeout_ms = 30000);
  void Kill();
  void Signal(int signal_number);

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::optional<int> exit_status_;
  std::string stdout_path_;
  std::string stderr_path_;
};

// A free TCP port on the loopback interface.
int FreePort();
// Whether nothing listens on this loopback port.
bool PortFree(int port);
// A fresh empty directory under the system temporary directory.
std::string MakeTempDir(const std::string& label);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace testsupport
