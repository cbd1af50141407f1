/*
 * Runs statements on pooled connections and retries only the first step on a connection, not the
 * execution of a statement. DoExec and DoQuery go through RunPrepared, which uses the connection
 * held by a ConnectionScope or else asks Prepare for one. Prepare, Ping and BeginWith share
 * AcquireFor, which moves on to another connection when the step leaves its own broken. A Lease
 * carries the connection throughout, and a transaction takes it over.
 */
#include "database/pool.h"

#include <optional>
#include <utility>

#include "database/connection.h"
#include "database/connection_pool.h"
#include "database/connection_scope.h"

namespace database {
namespace {

// Two tries on pooled connections, then one on a newly opened connection.
constexpr int kAttempts = 3;

// Runs `run(connection, statement)` with `sql` prepared. Outside a scope
// (`held` null) `prepare` takes a connection for this statement alone.
// Inside one, the statement runs on the connection the scope holds; when it
// holds none, `prepare` takes one and the scope keeps it.
template <typename PrepareOnPool, typename Run>
auto RunPrepared(std::optional<Lease>* held, std::string_view sql,
                 PrepareOnPool prepare, Run run)
    -> decltype(run(std::declval<Connection&>(), std::declval<Statement&>())) {
  if (held != nullptr && held->has_value()) {
    util::Result<Statement*> statement = (**held)->Prepare(sql);
    // A failure of `run` is not retried, because the statement may already have taken effect.
    if (statement) return run(***held, **statement);
    // Nothing ran on the broken connection, so another one may take it.
    if (!(**held)->broken()) return util::Unexpected(statement.error());
    // Gives up the broken connection and leaves the scope empty for the lease taken below.
    held->reset();
  }
  auto prepared = prepare();
  if (!prepared) return util::Unexpected(prepared.error());
  // The lease lives in `prepared`, so the connection goes back only after `run` has returned.
  if (held == nullptr) return run(*prepared->lease, *prepared->statement);
  *held = std::move(prepared->lease);
  // Moving the lease leaves the Connection object in place, so the statement prepared on it can
  // still be used.
  return run(***held, *prepared->statement);
}

}  // namespace

Pool::Pool(std::shared_ptr<ConnectionPool> connections)
    : connections_(std::move(connections)) {}

Pool::Pool(Pool&&) noexcept = default;
Pool& Pool::operator=(Pool&&) noexcept = default;

Pool::~Pool() { Close(); }

util::Result<Pool> Pool::Open(std::string_view dsn, PoolLimits limits) {
  util::Result<DsnConfig> cfg = ParseDSN(dsn);
  if (!cfg) return util::Unexpected(cfg.error());
  return Pool(std::make_shared<ConnectionPool>(std::move(*cfg), limits));
}

void Pool::Close() {
  // Null once the Pool has been moved from, as happens to the temporary in Open, so its destructor
  // closes nothing.
  if (connections_) connections_->Close();
}

PoolStats Pool::Stats() const { return connections_->Stats(); }

// `first_step` may run up to three times, each on a new lease, so it must be fit to repeat.
// Failing to get a lease ends the loop at once. So does an error that leaves the connection
// usable, such as bad SQL, which would fail elsewhere too.
util::Result<Lease> Pool::AcquireFor(
    const std::function<util::Status(Connection&)>& first_step) {
  for (int attempt = 1;; ++attempt) {
    util::Result<Lease> lease = connections_->Acquire(attempt == kAttempts);
    if (!lease) return lease;
    util::Status status = first_step(**lease);
    if (status) return lease;
    if (!(*lease)->broken() || attempt == kAttempts) {
      return util::Unexpected(status.error());
    }
  }
}

util::Status Pool::Ping() {
  util::Result<Lease> lease =
      AcquireFor([](Connection& connection) { return connection.Ping(); });
  if (!lease) return util::Unexpected(lease.error());
  return {};
}

util::Result<Tx> Pool::BeginTx() { return BeginWith("START TRANSACTION"); }

util::Result<Tx> Pool::BeginSnapshotTx() {
  return BeginWith("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
}

util::Result<Tx> Pool::BeginWith(std::string_view start) {
  if (std::optional<Lease>* held = ConnectionScope::HeldFor(this);
      held != nullptr && held->has_value()) {
    Lease lease = std::move(**held);
    // A moved-from optional still has a value, here an empty lease, so without the reset the
    // scope's next statement would dereference null. The transaction gets this connection to
    // itself, and the scope takes another when it needs one.
    held->reset();
    util::Status begun = lease->Run(start);
    if (begun) return Tx(std::move(lease));
    if (!lease->broken()) return util::Unexpected(begun.error());
  }
  util::Result<Lease> lease = AcquireFor(
      [start](Connection& connection) { return connection.Run(start); });
  if (!lease) return util::Unexpected(lease.error());
  return Tx(std::move(*lease));
}

util::Result<Pool::Prepared> Pool::Prepare(std::string_view sql) {
  Statement* statement = nullptr;
  util::Result<Lease> lease =
      AcquireFor([&](Connection& connection) -> util::Status {
        util::Result<Statement*> prepared = connection.Prepare(sql);
        if (!prepared) return util::Unexpected(prepared.error());
        // Set only on success, so it belongs to the connection of the lease that AcquireFor
        // returns.
        statement = *prepared;
        return {};
      });
  if (!lease) return util::Unexpected(lease.error());
  return Prepared{std::move(*lease), statement};
}

util::Result<ExecResult> Pool::DoExec(std::string_view sql,
                                      std::span<const Param> params) {
  return RunPrepared(
      ConnectionScope::HeldFor(this), sql, [&] { return Prepare(sql); },
      [&](Connection& connection, Statement& statement) {
        return connection.Exec(statement, params);
      });
}

util::Result<Rows> Pool::DoQuery(std::string_view sql,
                                 std::span<const Param> params) {
  return RunPrepared(
      ConnectionScope::HeldFor(this), sql, [&] { return Prepare(sql); },
      [&](Connection& connection, Statement& statement) {
        return connection.Query(statement, params);
      });
}

}  // namespace database
