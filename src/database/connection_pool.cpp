/*
 * Lends out connections while keeping the number open within max_open. Acquire takes an idle
 * connection, opens a new one or waits; Release parks a returned connection or has Discard destroy
 * it. One mutex guards the idle list and the counters, and it is dropped around connecting,
 * polling and closing in Acquire and Discard, so a slow server does not hold up other callers.
 * open_ also counts slots whose connection is still being opened or closed.
 */
#include "database/connection_pool.h"

#include <fmt/format.h>

#include <chrono>

#include "database/connection.h"
#include "database/errors.h"
#include "database/mysql_error.h"
#include "util/unavailable.h"

namespace database {

ConnectionPool::ConnectionPool(DsnConfig cfg, PoolLimits limits)
    : cfg_(std::move(cfg)), limits_(limits) {}

ConnectionPool::~ConnectionPool() = default;

// A max_lifetime of zero or less means connections do not age out.
bool ConnectionPool::Expired(const Connection& connection) const {
  return limits_.max_lifetime.count() > 0 &&
         std::chrono::steady_clock::now() - connection.opened_at() >=
             limits_.max_lifetime;
}

void ConnectionPool::Discard(std::unique_ptr<Connection> connection,
                             std::unique_lock<std::mutex>& lock) {
  // The slot is given up only after the connection is closed, so a replacement cannot push the
  // total past max_open.
  lock.unlock();
  connection.reset();
  lock.lock();
  --open_;
  available_.notify_one();
}

util::Result<Lease> ConnectionPool::Acquire(bool fresh) {
  const auto deadline =
      std::chrono::steady_clock::now() + limits_.acquire_timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    if (closed_) return util::Unexpected(util::Error(ErrDatabaseClosed));

    // A fresh request takes an idle connection only to close it and free a slot: with max_open 2,
    // both open and one idle, open_ drops to 1 and the next pass opens a new one.
    if (!idle_.empty() && (!fresh || open_ >= limits_.max_open)) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      if (fresh || Expired(*connection)) {
        Discard(std::move(connection), lock);
        continue;
      }
      lock.unlock();
      if (!connection->PeerClosed()) {
        return Lease(shared_from_this(), std::move(connection));
      }
      lock.lock();
      Discard(std::move(connection), lock);
      continue;
    }

    if (open_ < limits_.max_open) {
      // Reserves the slot before unlocking; otherwise several threads could connect at once and
      // exceed the limit.
      ++open_;
      lock.unlock();
      util::Result<std::unique_ptr<Connection>> opened = Connection::Open(cfg_);
      if (!opened) {
        lock.lock();
        --open_;
        available_.notify_one();
        // Like a wait for a busy pool, this passes once the database is
        // back; the request is shed rather than failed with its own text.
        if (ServerUnreachable(opened.error().code())) {
          throw util::Unavailable(fmt::format("database: cannot connect: {}",
                                              opened.error().text()));
        }
        return util::Unexpected(opened.error());
      }
      return Lease(shared_from_this(), std::move(*opened));
    }

    ++waiters_;
    ++wait_count_;
    std::cv_status waited = available_.wait_until(lock, deadline);
    --waiters_;
    if (waited == std::cv_status::timeout) {
      // waiters_ was already lowered, so the message counts the other waiters and not this caller.
      throw util::Unavailable(fmt::format(
          "database: no connection free within {} ms ({} open, {} waiting)",
          std::chrono::duration_cast<std::chrono::milliseconds>(
              limits_.acquire_timeout)
              .count(),
          open_, waiters_));
    }
  }
}

void ConnectionPool::Release(std::unique_ptr<Connection> connection) {
  bool reusable = !connection->broken() && !Expired(*connection);
  std::unique_lock lock(mutex_);
  // Beyond the idle limit a connection is still kept when someone waits for
  // it; that waiter takes it right away.
  if (reusable && !closed_ &&
      (static_cast<int>(idle_.size()) < limits_.max_idle || waiters_ > 0)) {
    idle_.push_back(std::move(connection));
    available_.notify_one();
    return;
  }
  Discard(std::move(connection), lock);
}

void ConnectionPool::Close() {
  std::vector<std::unique_ptr<Connection>> idle;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The swapped-out connections are destroyed when Close returns, after the lock is released.
    idle.swap(idle_);
    open_ -= static_cast<int>(idle.size());
    available_.notify_all();
  }
}

PoolStats ConnectionPool::Stats() const {
  std::lock_guard lock(mutex_);
  int idle = static_cast<int>(idle_.size());
  return PoolStats{open_, idle, open_ - idle, wait_count_};
}

}  // namespace database
