#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "database/executor.h"
#include "database/lease.h"
#include "database/pool_limits.h"
#include "database/tx.h"
#include "util/error.h"

namespace database {

class ConnectionPool;
class Connection;
class Statement;

// The process's connections to one database. Safe to use from many threads;
// each statement runs on a connection nobody else is using.
class Pool final : public Executor {
 public:
  // Parses the DSN; connections open on first use. Errors read
  // "invalid DSN: ...".
  static util::Result<Pool> Open(std::string_view dsn, PoolLimits limits = {});

  Pool(Pool&&) noexcept;
  Pool& operator=(Pool&&) noexcept;
  ~Pool() override;

  // Connects if needed and checks the server answers.
  util::Status Ping();
  // Holds one connection until the transaction ends.
  util::Result<Tx> BeginTx();
  // A read-only transaction whose reads all see the database as it was when
  // it began, for answers built from several statements.
  util::Result<Tx> BeginSnapshotTx();
  PoolStats Stats() const;
  // Closes idle connections now and busy ones when they come back; later
  // calls fail with ErrDatabaseClosed.
  void Close();

 protected:
  util::Result<ExecResult> DoExec(std::string_view sql,
                                  std::span<const Param> params) override;
  util::Result<Rows> DoQuery(std::string_view sql,
                             std::span<const Param> params) override;

 private:
  struct Prepared {
    Lease lease;
    Statement* statement;
  };

  explicit Pool(std::shared_ptr<ConnectionPool> connections);
  // A connection on which `first_step` succeeded. When the step failed
  // because the connection was dead, nothing ran yet, so it is repeated on
  // another connection.
  util::Result<Lease> AcquireFor(
      const std::function<util::Status(Connection&)>& first_step);
  util::Result<Prepared> Prepare(std::string_view sql);
  util::Result<Tx> BeginWith(std::string_view start);

  std::shared_ptr<ConnectionPool> connections_;
};

}  // namespace database
