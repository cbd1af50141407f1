#include "database/tx.h"

#include <mysqld_error.h>

#include <string>
#include <string_view>

#include "database/connection.h"
#include "database/errors.h"

namespace database {
namespace {

constexpr std::string_view kEndedByServer =
    "Error 1213 (40001): the database ended the transaction; try restarting "
    "transaction";

}  // namespace

Tx::Tx(Lease lease) : lease_(std::move(lease)) {}

Tx::Tx(Tx&& other) noexcept
    : lease_(std::move(other.lease_)),
      ended_(std::move(other.ended_)),
      deferred_(std::move(other.deferred_)) {
  other.lease_.reset();
}

Tx& Tx::operator=(Tx&& other) noexcept {
  if (this != &other) {
    if (lease_) (void)Rollback();
    lease_ = std::move(other.lease_);
    ended_ = std::move(other.ended_);
    deferred_ = std::move(other.deferred_);
    other.lease_.reset();
  }
  return *this;
}

Tx::~Tx() {
  if (lease_) (void)Rollback();
}

util::Status Tx::Commit() {
  if (!lease_) return util::Unexpected(util::Error(ErrTxDone));
  if (ended_) {
    (void)Rollback();
    return util::Unexpected(*ended_);
  }
  for (const std::unique_ptr<DeferredWork>& work : deferred_) {
    if (auto ran = work->Run(*this); !ran) {
      (void)Rollback();
      return ran;
    }
  }
  Lease lease = std::move(*lease_);
  lease_.reset();
  util::Status status = lease->Commit();
  // A connection must never go back to the pool inside a transaction.
  if (!status && !lease->broken() && !lease->Rollback()) lease->MarkBroken();
  return status;
}

util::Status Tx::Rollback() {
  if (!lease_) return util::Unexpected(util::Error(ErrTxDone));
  Lease lease = std::move(*lease_);
  lease_.reset();
  util::Status status = lease->Rollback();
  if (!status) lease->MarkBroken();
  return status;
}

template <typename Run>
auto Tx::Guarded(Run&& run) -> decltype(run()) {
  if (!lease_) return util::Unexpected(util::Error(ErrTxDone));
  if (ended_) return util::Unexpected(*ended_);
  auto result = run();
  if (!result && result.error().code() == ER_LOCK_DEADLOCK) {
    ended_ = result.error();
  } else if (result && !(*lease_)->InTransaction()) {
    // A cluster node that aborts a transaction for a conflicting write
    // from another node may let the next statement run on its own, outside
    // any transaction: a read then misses the transaction's own rows. Its
    // answer cannot be trusted; the whole transaction must run again.
    ended_ =
        util::Error(std::string(kEndedByServer)).WithCode(ER_LOCK_DEADLOCK);
    return util::Unexpected(*ended_);
  }
  return result;
}

util::Result<ExecResult> Tx::DoExec(std::string_view sql,
                                    std::span<const Param> params) {
  return Guarded([&]() -> util::Result<ExecResult> {
    util::Result<Statement*> statement = (*lease_)->Prepare(sql);
    if (!statement) return util::Unexpected(statement.error());
    return (*lease_)->Exec(**statement, params);
  });
}

util::Result<Rows> Tx::DoQuery(std::string_view sql,
                               std::span<const Param> params) {
  return Guarded([&]() -> util::Result<Rows> {
    util::Result<Statement*> statement = (*lease_)->Prepare(sql);
    if (!statement) return util::Unexpected(statement.error());
    return (*lease_)->Query(**statement, params);
  });
}

}  // namespace database
