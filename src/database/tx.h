#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "database/deferred_work.h"
#include "database/executor.h"
#include "database/lease.h"
#include "util/error.h"

namespace database {

// A transaction on one connection. Rolls back when destroyed unless
// committed, so every early return undoes the work.
class Tx final : public Executor {
 public:
  Tx(Tx&& other) noexcept;
  Tx& operator=(Tx&& other) noexcept;
  ~Tx() override;

  // The last step of a unit of work; its error is the operation's error.
  // Runs the deferred work first, in the order it was first asked for.
  util::Status Commit();
  util::Status Rollback();

  // The transaction's one piece of deferred work of type `Work`, made on
  // first use.
  template <typename Work>
  Work& Deferred() {
    for (const std::unique_ptr<DeferredWork>& work : deferred_) {
      if (auto* found = dynamic_cast<Work*>(work.get())) return *found;
    }
    return static_cast<Work&>(
        *deferred_.emplace_back(std::make_unique<Work>()));
  }

 protected:
  util::Result<ExecResult> DoExec(std::string_view sql,
                                  std::span<const Param> params) override;
  util::Result<Rows> DoQuery(std::string_view sql,
                             std::span<const Param> params) override;

 private:
  friend class Pool;
  explicit Tx(Lease lease);

  // Runs a statement, noting a deadlock: the server has then rolled the
  // whole transaction back, and whatever ran later on the connection would
  // commit on its own.
  template <typename Run>
  auto Guarded(Run&& run) -> decltype(run());

  std::optional<Lease> lease_;  // empty once committed or rolled back
  // The deadlock that ended the transaction; every later statement and
  // the commit answer it, so that a caller that ignored it cannot commit
  // a fragment.
  std::optional<util::Error> ended_;
  std::vector<std::unique_ptr<DeferredWork>> deferred_;
};

}  // namespace database
