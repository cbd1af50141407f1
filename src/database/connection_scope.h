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
  // The innermost scope of this thread when it is for `pool`, else null.
  static ConnectionScope* Current(const Pool* pool);
  // The connection held, if any; one that broke is given back first.
  std::optional<Lease>& held();

  const Pool* pool_;
  ConnectionScope* outer_;
  std::optional<Lease> lease_;
};

}  // namespace database
