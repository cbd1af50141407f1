#include "test_cluster.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "server_process.h"
#include "test_database.h"

extern char** environ;

namespace testsupport {
namespace {

// The script lays its ports out from one base: BASE to BASE+9 for the
// balancer and the instances, BASE+11 to BASE+43 for the nodes.
constexpr int kPortSpan = 50;

// Below the ephemeral range (32768 and up on Linux), where outgoing
// connections and listeners on port 0 take their ports: one of those took a
// node's port between the check and the node's start.
constexpr int kLowestBase = 20000;
constexpr int kBases = (32768 - kLowestBase) / kPortSpan;

// A base whose whole span is free now.
int FreePortBase() {
  std::minstd_rand random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    int base = kLowestBase + kPortSpan * std::uniform_int_distribution<int>(
                                             0, kBases - 1)(random);
    bool free = true;
    for (int port = base; free && port < base + kPortSpan; ++port) {
      free = PortFree(port);
    }
    if (free) return base;
  }
  return 0;
}

}  // namespace

TestCluster::TestCluster(int instances, std::map<std::string, std::string> env)
    : dir_(MakeTempDir("cluster")) {
  env["CLUSTER_DIR"] = dir_;
  env["CLUSTER_PORT_BASE"] = std::to_string(FreePortBase());
  env["INSTANCES"] = std::to_string(instances);
  env["SERVER_BIN"] = WMS_SERVER_BINARY;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    env.try_emplace(text.substr(0, text.find('=')),
                    text.substr(text.find('=') + 1));
  }
  for (const auto& [key, value] : env) env_.push_back(key + "=" + value);
}

TestCluster::~TestCluster() {
  Script({"stop"});
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool TestCluster::Script(const std::vector<std::string>& arguments) {
  std::string script = SourceDir() + "/scripts/cluster.sh";
  std::string log = dir_ + "/script.log";
  std::vector<const char*> argv{"bash", script.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env_) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // What the script starts outlives it; none of it may hold the test
    // run's descriptors (its lock, its output pipes).
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close_range(3, ~0U, 0);
    execve("/bin/bash", const_cast<char* const*>(argv.data()), envp.data());
    _exit(127);
  }
  int status = 0;
  bool ok = child > 0 && waitpid(child, &status, 0) == child &&
            WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  output_ = text.str();
  return ok;
}

bool TestCluster::Start() { return Script({"start"}) && ReadPorts(); }

bool TestCluster::StopNode(int node) {
  return Script({"node-stop", std::to_string(node)});
}

bool TestCluster::StartNode(int node) {
  return Script({"node-start", std::to_string(node)});
}

bool TestCluster::ReadPorts() {
  std::ifstream in(dir_ + "/ports");
  std::string kind;
  while (in >> kind) {
    int number = 0, port = 0, node = 0;
    if (kind == "balancer") {
      in >> balancer_port_;
    } else if (kind == "instance") {
      in >> number >> port >> node;
      instance_ports_.push_back(port);
      instance_nodes_.push_back(node);
    } else if (kind == "node") {
      in >> number >> port;
      node_ports_.push_back(port);
    } else if (kind == "database") {
      in >> database_;
    }
  }
  return balancer_port_ != 0 && !instance_ports_.empty() &&
         !node_ports_.empty() && !database_.empty();
}

int TestCluster::instance_port(int instance) const {
  return instance_ports_.at(size_t(instance - 1));
}

int TestCluster::node_of_instance(int instance) const {
  return instance_nodes_.at(size_t(instance - 1));
}

std::string TestCluster::node_server(int node) const {
  return "root@tcp(127.0.0.1:" +
         std::to_string(node_ports_.at(size_t(node - 1))) + ")/";
}

}  // namespace testsupport
