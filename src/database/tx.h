#pragma once

#include <optional>
#include <span>
#include <string_view>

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
  util::Status Commit();
  util::Status Rollback();

 protected:
  util::Result<ExecResult> DoExec(std::string_view sql,
                                  std::span<const Param> params) override;
  util::Result<Rows> DoQuery(std::string_view sql,
                             std::span<const Param> params) override;

 private:
  friend class Pool;
  explicit Tx(Lease lease);

  std::optional<Lease> lease_;  // empty once committed or rolled back
};

}  // namespace database
