#pragma once

#include <memory>

namespace database {

class Connection;
class ConnectionPool;

// Exclusive use of one pooled connection; gives it back when destroyed.
class Lease {
 public:
  Lease(std::shared_ptr<ConnectionPool> pool,
        std::unique_ptr<Connection> connection);
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  ~Lease();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  void Return();

  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace database
