#include "database/pool.h"

#include "database/connection.h"
#include "database/connection_pool.h"

namespace database {
namespace {

// Two tries on pooled connections, then one on a newly opened connection.
constexpr int kAttempts = 3;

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
  if (connections_) connections_->Close();
}

PoolStats Pool::Stats() const { return connections_->Stats(); }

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

util::Result<Tx> Pool::BeginTx() {
  util::Result<Lease> lease = AcquireFor([](Connection& connection) {
    return connection.Run("START TRANSACTION");
  });
  if (!lease) return util::Unexpected(lease.error());
  return Tx(std::move(*lease));
}

util::Result<Pool::Prepared> Pool::Prepare(std::string_view sql) {
  Statement* statement = nullptr;
  util::Result<Lease> lease =
      AcquireFor([&](Connection& connection) -> util::Status {
        util::Result<Statement*> prepared = connection.Prepare(sql);
        if (!prepared) return util::Unexpected(prepared.error());
        statement = *prepared;
        return {};
      });
  if (!lease) return util::Unexpected(lease.error());
  return Prepared{std::move(*lease), statement};
}

util::Result<ExecResult> Pool::DoExec(std::string_view sql,
                                      std::span<const Param> params) {
  util::Result<Prepared> prepared = Prepare(sql);
  if (!prepared) return util::Unexpected(prepared.error());
  return prepared->lease->Exec(*prepared->statement, params);
}

util::Result<Rows> Pool::DoQuery(std::string_view sql,
                                 std::span<const Param> params) {
  util::Result<Prepared> prepared = Prepare(sql);
  if (!prepared) return util::Unexpected(prepared.error());
  return prepared->lease->Query(*prepared->statement, params);
}

}  // namespace database
