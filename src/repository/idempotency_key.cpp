#include "repository/idempotency_key.h"

#include "database/errors.h"

namespace repository {
namespace {

constexpr char kKey[] =
    " WHERE organization_id = ? AND user_id = ? AND idempotency_key = ?";
constexpr char kExpired[] = "created_at < NOW() - INTERVAL 1 DAY";
// Deletions of expired keys must not wait for a transaction that holds a
// live key: a locking scan reaches such a row even when it deletes nothing.
constexpr char kNoWait[] = "SET STATEMENT innodb_lock_wait_timeout = 0 FOR ";
// The database's number for a lock wait that ran out of time.
constexpr unsigned kLockWaitTimeout = 1205;

}  // namespace

util::Result<IdempotencyRecord> IdempotencyKeyRepo::Find(int64_t organizationID,
                                                         int64_t userID,
                                                         std::string_view key) {
  // A plain read: a key another request holds uncommitted is not seen, and
  // that request's claim is where a repeat waits for it.
  static const std::string find =
      std::string("SELECT fingerprint, status, body, ") + kExpired +
      " FROM idempotency_keys" + kKey;
  auto row = db_.QueryRow(find, organizationID, userID, key);
  if (!row) {
    if (!row.error().Is(database::ErrNoRows)) {
      return util::Unexpected(row.error());
    }
    if (auto pruned = pruneExpired(organizationID); !pruned) {
      return util::Unexpected(pruned.error());
    }
    return util::Unexpected(row.error());
  }
  IdempotencyRecord record;
  bool expired = false;
  if (auto scanned =
          row->Scan(record.Fingerprint, record.Status, record.Body, expired);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  if (!expired) return record;
  // The condition is checked again on the locked row, so a key claimed anew
  // meanwhile stays; a lock wait timeout means another request holds it.
  static const std::string forget = std::string(kNoWait) +
                                    "DELETE FROM idempotency_keys" + kKey +
                                    " AND " + kExpired;
  if (auto forgotten = db_.Exec(forget, organizationID, userID, key);
      !forgotten) {
    return util::Unexpected(forgotten.error());
  }
  if (auto pruned = pruneExpired(organizationID); !pruned) {
    return util::Unexpected(pruned.error());
  }
  return util::Unexpected(util::Error(database::ErrNoRows));
}

util::Status IdempotencyKeyRepo::pruneExpired(int64_t organizationID) {
  static const std::string prune =
      std::string(kNoWait) +
      "DELETE FROM idempotency_keys WHERE organization_id = ? AND " + kExpired +
      " LIMIT 100";
  auto pruned = db_.Exec(prune, organizationID);
  // Rows another transaction holds are left to a later call.
  if (!pruned && pruned.error().code() != kLockWaitTimeout) {
    return util::Unexpected(pruned.error());
  }
  return {};
}

util::Status IdempotencyKeyRepo::ClaimTx(database::Tx& tx,
                                         int64_t organizationID, int64_t userID,
                                         std::string_view key,
                                         std::string_view fingerprint) {
  auto claimed = tx.Exec(
      "INSERT INTO idempotency_keys (organization_id, user_id, "
      "idempotency_key, fingerprint) VALUES (?, ?, ?, ?)",
      organizationID, userID, key, fingerprint);
  if (!claimed) {
    return util::Unexpected(
        database::translateDuplicate(claimed.error(), ErrIdempotencyKeyTaken));
  }
  return {};
}

util::Status IdempotencyKeyRepo::AnswerTx(database::Tx& tx,
                                          int64_t organizationID,
                                          int64_t userID, std::string_view key,
                                          int64_t status,
                                          std::string_view body) {
  static const std::string answer =
      std::string("UPDATE idempotency_keys SET status = ?, body = ?") + kKey;
  auto stored = tx.Exec(answer, status, body, organizationID, userID, key);
  if (!stored) return util::Unexpected(stored.error());
  return {};
}

}  // namespace repository
