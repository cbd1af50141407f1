/*
 * Starts the server binary as a child process with its own environment, working directory and
 * output files, and follows it until it ends. The constructor returns right after the fork, so
 * callers use WaitReady before connecting. WaitReady, WaitExit and Kill share exit_status_:
 * whichever collects the child sets it, and from then on no signal is sent and no second wait is
 * made. Helpers for ports and temporary files complete it.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool PortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  bool ok =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed again, so the port is not reserved for the caller.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool PortFree(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int reuse = 1;
  // Without this, connections left over from an earlier listener could make the bind fail although
  // nobody listens any more.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address = Loopback(port);
  bool free =
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

std::string MakeTempDir(const std::string& label) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("wms-" + label + "-XXXXXX"))
          .string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
  // zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return buffer.data();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The child's environment is layered: this process's variables first, then the chosen port, then
// the settings, which may replace or remove either.
ServerProcess::ServerProcess(ServerSettings settings) {
  if (settings.workdir.empty()) settings.workdir = MakeTempDir("server");
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    size_t eq = text.find('=');
    env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  port_ = FreePort();
  env["APP_PORT"] = std::to_string(port_);
  for (const auto& [key, value] : settings.env) {
    if (value) {
      env[key] = *value;
    } else {
      env.erase(key);
    }
  }
  // The settings may have replaced APP_PORT, so port_ is taken from the final value; an empty one
  // counts as 8082.
  if (auto port = env.find("APP_PORT"); port != env.end()) {
    port_ = port->second.empty() ? 8082 : std::stoi(port->second);
  }
  stdout_path_ = settings.workdir + "/server.stdout";
  stderr_path_ = settings.workdir + "/server.stderr";

  // envp points into these strings, so the vector must be complete before the first pointer is
  // taken: growing it later could move them. All of this happens before the fork because a child
  // of a threaded process should not allocate memory.
  std::vector<std::string> env_text;
  for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // A crashed test must not leave its server running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(settings.workdir.c_str()) != 0) _exit(127);
    int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Runs after the output has been redirected, so anything the hook writes lands in the server's
    // files.
    if (settings.before_exec && !settings.before_exec()) _exit(126);
    char* argv[] = {const_cast<char*>(WMS_SERVER_BINARY), nullptr};
    execve(WMS_SERVER_BINARY, argv, envp.data());
    _exit(127);
  }
}

ServerProcess::~ServerProcess() { Kill(); }

// Does nothing once the exit status is known, since the kernel may have given the pid to another
// process by then. The waitpid afterwards keeps the killed child from staying behind as a zombie.
void ServerProcess::Kill() {
  if (pid_ > 0 && !exit_status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exit_status_ = -1;
  }
}

void ServerProcess::Signal(int signal_number) {
  if (pid_ > 0 && !exit_status_) kill(pid_, signal_number);
}

bool ServerProcess::WaitReady(int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Checking for an ended child before trying the port lets a failed start return at once
    // instead of using up the timeout. Death by a signal is recorded as -1.
    if (!exit_status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (exit_status_) return false;
    if (PortAccepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A status collected earlier, by WaitReady for instance, is returned without waiting. On timeout
// the process is left running, so the call can be repeated.
std::optional<int> ServerProcess::WaitExit(int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exit_status_ && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_status_;
}

// Reads the file anew on each call, so it also shows what a running server has written so far.
std::string ServerProcess::Stdout() const { return ReadFile(stdout_path_); }
std::string ServerProcess::Stderr() const { return ReadFile(stderr_path_); }

}  // namespace testsupport
