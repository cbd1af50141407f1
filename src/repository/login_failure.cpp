/*
 * Keeps one counter row per client address in login_failures, through whatever executor the caller
 * passes. Reading, counting and pruning share one boundary: a window that started exactly at
 * `windowStart` has passed, so their > and <= tests must stay in step. The count does not depend
 * on pruning, since passed windows are ignored when read and restarted when counted.
 */
#include "repository/login_failure.h"

#include "database/errors.h"

namespace repository {

util::Result<int> LoginFailuresSince(database::Executor& db,
                                     const std::string& address,
                                     util::Time windowStart) {
  auto row = db.QueryRow(
      "SELECT failures FROM login_failures "
      "WHERE client_address = ? AND first_failure_at > ?",
      address, windowStart);
  if (!row) {
    // No row, or only one from a passed window, means no failures rather than an error.
    if (util::Is(row.error(), database::ErrNoRows)) return 0;
    return util::Unexpected(row.error());
  }
  int failures = 0;
  if (auto scanned = row->Scan(failures); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return failures;
}

// With `windowStart` 100 and `now` 160, a row of 5 failures from 90 becomes 1 failure from 160,
// while a row of 5 from 120 becomes 6 and keeps 120.
util::Status RecordLoginFailure(database::Executor& db,
                                const std::string& address, util::Time now,
                                util::Time windowStart) {
  // One statement, so failures counted at once on several instances all
  // land. Both tests read the row's old window start: MySQL applies the
  // assignments in order, the window start last.
  auto result = db.Exec(
      "INSERT INTO login_failures (client_address, first_failure_at, failures) "
      "VALUES (?, ?, 1) ON DUPLICATE KEY UPDATE "
      "failures = IF(first_failure_at <= ?, 1, failures + 1), "
      "first_failure_at = IF(first_failure_at <= ?, VALUES(first_failure_at), "
      "first_failure_at)",
      address, now, windowStart, windowStart);
  if (!result) return util::Unexpected(result.error());
  return {};
}

// Succeeds also when the address has no row.
util::Status ClearLoginFailures(database::Executor& db,
                                const std::string& address) {
  auto result =
      db.Exec("DELETE FROM login_failures WHERE client_address = ?", address);
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Status PruneLoginFailures(database::Executor& db,
                                util::Time windowStart) {
  auto result = db.Exec(
      "DELETE FROM login_failures WHERE first_failure_at <= ?", windowStart);
  if (!result) return util::Unexpected(result.error());
  return {};
}

}  // namespace repository
