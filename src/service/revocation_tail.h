#pragma once

#include <chrono>

#include "database/executor.h"
#include "service/trailing_window.h"
#include "util/error.h"

namespace service {

// Every instance records its sign-outs in revoked_tokens; each reads what
// any of them recorded into its own revoked set. The first poll reads every
// live revocation, later ones only what is new.
class RevocationTail {
 public:
  static constexpr std::chrono::milliseconds kPollPeriod{1000};
  // Revocations are rare and each is one short statement: a wide margin
  // for commits that land after a larger id costs little.
  static constexpr std::chrono::seconds kSettle{10};

  // `db` must outlive this.
  explicit RevocationTail(database::Executor& db) : db_(db) {}

  util::Status Poll();

 private:
  database::Executor& db_;
  TrailingWindow window_{kSettle};
};

}  // namespace service
