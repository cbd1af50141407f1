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

ConnectionScope* ConnectionScope::Current(const Pool* pool) {
  return innermost != nullptr && innermost->pool_ == pool ? innermost : nullptr;
}

std::optional<Lease>& ConnectionScope::held() {
  if (lease_ && (*lease_)->broken()) lease_.reset();
  return lease_;
}

}  // namespace database
