#pragma once

#include <optional>

#include "database/lease.h"

namespace database {

class Pool;

// While alive, the statements this thread runs on `pool` share one
// connection, taken at the first of them and given back when the scope
// ends, instead of taking and returning a connection each. A transaction
// begun on the pool inside the scope starts on that connection and returns
// it to the pool when it ends; statements run on the pool while the
// transaction is open use another connection, as without a scope. A
// connection that broke is dropped and the next statement takes another.
//
//   database::ConnectionScope scope(pool);  // e.g. around one request
class ConnectionScope {
 public:
  explicit ConnectionScope(Pool& pool);
  ~ConnectionScope();
  ConnectionScope(const ConnectionScope&) = delete;
  ConnectionScope& operator=(const ConnectionScope&) = delete;

 private:
  friend class Pool;
  // The connection held by this thread's innermost scope when that scope is
  // for `pool` (empty while it holds none; one that broke is given back
  // first), or null outside such a scope.
  static std::optional<Lease>* HeldFor(const Pool* pool);

  const Pool* pool_;
  ConnectionScope* outer_;
  std::optional<Lease> lease_;
};

}  // namespace database
