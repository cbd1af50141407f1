/*
 * Ties a connection to the pool it came from, which the shared pointer keeps alive until the lease
 * is done.
 */
#include "database/lease.h"

#include "database/connection.h"
#include "database/connection_pool.h"

namespace database {

Lease::Lease(std::shared_ptr<ConnectionPool> pool,
             std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

Lease::Lease(Lease&& other) noexcept = default;

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    // Must come first: assigning over a held connection would destroy it instead of releasing it.
    Return();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

Lease::~Lease() { Return(); }

void Lease::Return() {
  // Empty after a move, so a moved-from lease releases nothing.
  if (connection_) pool_->Release(std::move(connection_));
}

}  // namespace database
