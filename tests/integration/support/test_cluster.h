#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The cluster of scripts/cluster.sh for one test process: three Galera
// nodes, server instances on them and the balancer in front, on free
// loopback ports under a temporary directory. Tests take every port from
// here (the script's ports file), so that any test of several instances
// runs against the same cluster. The destructor stops it all and removes
// its files.
class TestCluster {
 public:
  // `env` reaches the servers (secrets and settings) beside the
  // inherited environment.
  TestCluster(int instances, std::map<std::string, std::string> env);
  ~TestCluster();
  TestCluster(const TestCluster&) = delete;
  TestCluster& operator=(const TestCluster&) = delete;

  // Each returns once done; false on failure, with the script's words in
  // output().
  bool Start();
  bool StopNode(int node);
  bool StartNode(int node);

  int balancer_port() const { return balancer_port_; }
  int instances() const { return int(instance_ports_.size()); }
  // Instances and nodes count from 1.
  int instance_port(int instance) const;
  int node_of_instance(int instance) const;
  int nodes() const { return int(node_ports_.size()); }
  // "root@tcp(127.0.0.1:PORT)/", as TestDatabase takes it.
  std::string node_server(int node) const;
  // The database the servers use.
  const std::string& database() const { return database_; }
  const std::string& output() const { return output_; }

 private:
  bool Script(const std::vector<std::string>& arguments);
  bool ReadPorts();

  std::string dir_;
  std::vector<std::string> env_;
  int balancer_port_ = 0;
  std::vector<int> instance_ports_;
  std::vector<int> instance_nodes_;
  std::vector<int> node_ports_;
  std::string database_;
  std::string output_;
};

}  // namespace testsupport
