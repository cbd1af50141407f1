#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "database/dsn.h"
#include "database/lease.h"
#include "database/pool_limits.h"
#include "util/error.h"

namespace database {

// Hands out connections within the limits; shared by the leases it gave
// out, so a connection can come back after the owning Pool is gone.
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  ConnectionPool(DsnConfig cfg, PoolLimits limits);
  ~ConnectionPool();

  // Waits while all connections are in use, at most the limits'
  // acquire_timeout; then throws util::Unavailable, as it does when a new
  // connection is needed and the server cannot be reached. `fresh` skips
  // idle connections, for a retry after one turned out dead.
  util::Result<Lease> Acquire(bool fresh);
  // Closes idle connections now and the others when they come back; later
  // acquisitions fail with ErrDatabaseClosed.
  void Close();
  PoolStats Stats() const;

 private:
  friend class Lease;
  void Release(std::unique_ptr<Connection> connection);
  bool Expired(const Connection& connection) const;
  // Destroys `connection` outside the lock and frees its slot.
  void Discard(std::unique_ptr<Connection> connection,
               std::unique_lock<std::mutex>& lock);

  const DsnConfig cfg_;
  const PoolLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
  int waiters_ = 0;
  int64_t wait_count_ = 0;
  bool closed_ = false;
};

}  // namespace database
