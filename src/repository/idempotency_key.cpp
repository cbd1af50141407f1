#include "repository/idempotency_key.h"

#include "database/errors.h"

namespace repository {
namespace {

constexpr char kKey[] =
    " WHERE organization_id = ? AND user_id = ? AND idempotency_key = ?";

}  // namespace

util::Result<IdempotencyRecord> IdempotencyKeyRepo::Find(int64_t organizationID,
                                                         int64_t userID,
                                                         std::string_view key) {
  static const std::string forget =
      std::string("DELETE FROM idempotency_keys") + kKey +
      " AND created_at < NOW() - INTERVAL 1 DAY";
  if (auto forgotten = db_.Exec(forget, organizationID, userID, key);
      !forgotten) {
    return util::Unexpected(forgotten.error());
  }
  if (auto pruned =
          db_.Exec("DELETE FROM idempotency_keys WHERE organization_id = ? AND "
                   "created_at < NOW() - INTERVAL 1 DAY LIMIT 100",
                   organizationID);
      !pruned) {
    return util::Unexpected(pruned.error());
  }
  static const std::string find =
      std::string("SELECT fingerprint, status, body FROM idempotency_keys") +
      kKey;
  auto row = db_.QueryRow(find, organizationID, userID, key);
  if (!row) return util::Unexpected(row.error());
  IdempotencyRecord record;
  if (auto scanned = row->Scan(record.Fingerprint, record.Status, record.Body);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  return record;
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
