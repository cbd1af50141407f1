#include "database/connection_scope.h"

#include "database/connection.h"

namespace database {
namespace {

thread_local ConnectionScope* innermost = nullptr;

}  // namespace

ConnectionScope::ConnectionScope(Pool& pool) : pool_(&pool), outer_(innermost) {
  innermost = this;
}

// The lease goes back to the pool after the scope is unlinked.
ConnectionScope::~ConnectionScope() { innermost = outer_; }

std::optional<Lease>* ConnectionScope::HeldFor(const Pool* pool) {
  if (innermost == nullptr || innermost->pool_ != pool) return nullptr;
  std::optional<Lease>& lease = innermost->lease_;
  if (lease && (*lease)->broken()) lease.reset();
  return &lease;
}

}  // namespace database
